execute store result score #mn ts if entity @e[type=minecraft:wither_skeleton,tag=ts_minion]
execute if score #mn ts matches 6.. run return 0
execute store result score #h ts run data get entity @s Pos[1]
scoreboard players add #h ts 3
execute store result storage tavro_storm:tmp h int 1 run scoreboard players get #h ts
data modify storage tavro_storm:tmp r set value 12
function tavro_storm:storm/minion_one with storage tavro_storm:tmp
function tavro_storm:storm/minion_one with storage tavro_storm:tmp
