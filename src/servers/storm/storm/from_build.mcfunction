execute if entity @e[type=minecraft:wither,tag=ts_storm] run return run tellraw @a[distance=..64] {"text":"Шторм уже бушует в этом мире — второй не появится.","color":"gray"}
setblock ~ ~-0.5 ~ minecraft:air
tag @s add ts_storm
data merge entity @s {PersistenceRequired:1b,{NAME}}
function tavro_storm:storm/init
