scoreboard players set #alive ts 1
scoreboard players set #eaten ts 0
scoreboard players set #phase ts 0
scoreboard players set #t ts 0
scoreboard players set #beam ts 0
function tavro_storm:phase/1
tellraw @a {"text":"Визер Шторм пробудился! Он затягивает блоки и растёт.","color":"dark_purple","bold":true}
execute as @a at @s run playsound minecraft:entity.wither.spawn hostile @s ~ ~ ~ 4 0.6
