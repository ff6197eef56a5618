execute if block ~ ~ ~ minecraft:grass_block run return run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:grass_block"},{D}}
execute if block ~ ~ ~ #tavro_storm:look_dirt run return run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:dirt"},{D}}
execute if block ~ ~ ~ #tavro_storm:look_log run return run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:oak_log"},{D}}
execute if block ~ ~ ~ #tavro_storm:look_leaves run return run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:oak_leaves"},{D}}
execute if block ~ ~ ~ #tavro_storm:look_sand run return run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:sand"},{D}}
execute if block ~ ~ ~ #tavro_storm:look_planks run return run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:oak_planks"},{D}}
execute if block ~ ~ ~ #tavro_storm:look_nether run return run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:netherrack"},{D}}
execute if block ~ ~ ~ #tavro_storm:look_snow run return run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:snow_block"},{D}}
execute if block ~ ~ ~ #tavro_storm:look_stone run return run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:stone"},{D}}
summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:cobblestone"},{D}}
