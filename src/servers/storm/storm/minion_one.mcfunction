summon minecraft:wither_skeleton ~ ~ ~ {Tags:["ts_minion","ts_new"]}
$spreadplayers ~ ~ 0 $(r) under $(h) false @e[type=minecraft:wither_skeleton,tag=ts_new]
execute as @e[type=minecraft:wither_skeleton,tag=ts_new] at @s run particle minecraft:soul ~ ~1 ~ 0.4 0.8 0.4 0.02 20
tag @e[type=minecraft:wither_skeleton,tag=ts_new] remove ts_new
