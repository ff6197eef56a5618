execute store result score #h ts run data get entity @s Pos[1]
scoreboard players add #h ts 3
execute store result storage tavro_storm:tmp h int 1 run scoreboard players get #h ts
execute if score #phase ts matches ..1 run data modify storage tavro_storm:tmp r set value 6
execute if score #phase ts matches 2 run data modify storage tavro_storm:tmp r set value 10
execute if score #phase ts matches 3 run data modify storage tavro_storm:tmp r set value 14
execute if score #phase ts matches 4 run data modify storage tavro_storm:tmp r set value 18
scoreboard players operation #n ts = #phase ts
scoreboard players add #n ts 1
function tavro_storm:storm/eat_one with storage tavro_storm:tmp
