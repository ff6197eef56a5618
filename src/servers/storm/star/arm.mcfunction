execute if entity @e[type=minecraft:wither,tag=ts_storm] run return run tag @s remove ts_cand
tag @s add ts_star
data modify entity @s PickupDelay set value 32767s
scoreboard players set @s ts_t 0
tellraw @a[distance=..32] {"text":"Звезда Незера дрожит… Отойдите!","color":"dark_purple"}
