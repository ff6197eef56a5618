execute store result storage tavro_storm:pos x int 1 run data get entity @s Pos[0]
execute store result storage tavro_storm:pos y int 1 run data get entity @s Pos[1]
execute store result storage tavro_storm:pos z int 1 run data get entity @s Pos[2]
execute if dimension minecraft:overworld run data modify storage tavro_storm:pos dim set value "minecraft:overworld"
execute if dimension minecraft:the_nether run data modify storage tavro_storm:pos dim set value "minecraft:the_nether"
execute if dimension minecraft:the_end run data modify storage tavro_storm:pos dim set value "minecraft:the_end"
scoreboard players set #alive ts 1
execute store result score #inv ts run data get entity @s Invul
execute if score #inv ts matches 1.. run return run particle minecraft:portal ~ ~2 ~ 1 2 1 0.5 40
scoreboard players add #t ts 1
execute if score #eaten ts matches 150.. if score #phase ts matches ..1 run function tavro_storm:phase/2
execute if score #eaten ts matches 500.. if score #phase ts matches ..2 run function tavro_storm:phase/3
execute if score #eaten ts matches 1200.. if score #phase ts matches ..3 run function tavro_storm:phase/4
execute if score #phase ts matches ..1 anchored eyes positioned ^ ^ ^ run kill @e[type=minecraft:falling_block,tag=ts_debris,distance=..2.5]
execute if score #phase ts matches 2 anchored eyes positioned ^ ^ ^ run kill @e[type=minecraft:falling_block,tag=ts_debris,distance=..4]
execute if score #phase ts matches 3 anchored eyes positioned ^ ^ ^ run kill @e[type=minecraft:falling_block,tag=ts_debris,distance=..5.5]
execute if score #phase ts matches 4 anchored eyes positioned ^ ^ ^ run kill @e[type=minecraft:falling_block,tag=ts_debris,distance=..7.5]
scoreboard players operation #m ts = #t ts
scoreboard players operation #m ts %= #10 ts
execute if score #m ts matches 0 if score #grief ts matches 1 run function tavro_storm:storm/eat
function tavro_storm:beam/tick
execute if score #phase ts matches 2.. run function tavro_storm:ring/tick
scoreboard players operation #m ts = #t ts
scoreboard players operation #m ts %= #600 ts
execute if score #m ts matches 0 if score #phase ts matches 3.. run function tavro_storm:storm/minions
execute if score #m ts matches 0 if score #grief ts matches 0 run scoreboard players add #eaten ts 120
scoreboard players operation #m ts = #t ts
scoreboard players operation #m ts %= #100 ts
execute if score #m ts matches 0 if score #phase ts matches 4 run effect give @a[distance=..64,gamemode=!creative,gamemode=!spectator] minecraft:darkness 7 0 true
execute if score #m ts matches 0 run particle minecraft:large_smoke ~ ~2 ~ 3 3 3 0.02 60
