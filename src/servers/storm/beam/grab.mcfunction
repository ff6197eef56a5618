execute store result score #h ts run data get entity @s Pos[1]
scoreboard players add #h ts 2
execute store result storage tavro_storm:tmp h int 1 run scoreboard players get #h ts
data modify storage tavro_storm:tmp r set value 3
scoreboard players set #n ts 2
function tavro_storm:storm/eat_one with storage tavro_storm:tmp
