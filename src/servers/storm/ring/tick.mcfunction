execute store result score #rn ts if entity @e[type=minecraft:falling_block,tag=ts_ring]
execute if score #phase ts matches 2 if score #rn ts matches ..5 run function tavro_storm:ring/add
execute if score #phase ts matches 3 if score #rn ts matches ..9 run function tavro_storm:ring/add
execute if score #phase ts matches 4 if score #rn ts matches ..13 run function tavro_storm:ring/add
scoreboard players add @e[type=minecraft:falling_block,tag=ts_ring] ts_ang 4
execute as @e[type=minecraft:falling_block,tag=ts_ring] run function tavro_storm:ring/move
