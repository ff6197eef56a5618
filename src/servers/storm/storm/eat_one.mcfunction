summon minecraft:marker ~ ~ ~ {Tags:["ts_pick"]}
$execute store success score #pick ts run spreadplayers ~ ~ 0 $(r) under $(h) false @e[type=minecraft:marker,tag=ts_pick]
execute if score #pick ts matches 1 as @e[type=minecraft:marker,tag=ts_pick] at @s align xyz positioned ~0.5 ~-1 ~0.5 run function tavro_storm:grab
kill @e[type=minecraft:marker,tag=ts_pick]
scoreboard players remove #n ts 1
execute if score #n ts matches 1.. run function tavro_storm:storm/eat_one with storage tavro_storm:tmp
