execute store result score #pick ts run random value 0..3
execute if score #pick ts matches 0 run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:obsidian"},{R}}
execute if score #pick ts matches 1 run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:crying_obsidian"},{R}}
execute if score #pick ts matches 2 run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:cobblestone"},{R}}
execute if score #pick ts matches 3 run summon minecraft:falling_block ~ ~ ~ {BlockState:{Name:"minecraft:dirt"},{R}}
execute store result score @e[type=minecraft:falling_block,tag=ts_new,limit=1] ts_ang run random value 0..359
tag @e[type=minecraft:falling_block,tag=ts_new] remove ts_new
