particle minecraft:witch ~ ~ ~ 0 0 0 0 1 force
scoreboard players add #steps ts 1
execute if score #steps ts matches 40.. run return 0
execute if entity @a[tag=ts_target,distance=..1.5] run return 0
execute positioned ^ ^ ^1.5 run function tavro_storm:beam/draw
