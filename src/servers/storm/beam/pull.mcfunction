execute unless entity @a[tag=ts_target] run return run function tavro_storm:beam/stop
execute as @a[tag=ts_target,limit=1] at @s facing entity @e[type=minecraft:wither,tag=ts_storm,limit=1] eyes run tp @s ^ ^ ^0.22
scoreboard players operation #m ts = #beam ts
scoreboard players operation #m ts %= #2 ts
scoreboard players set #steps ts 0
execute if score #m ts matches 0 anchored eyes positioned ^ ^ ^ facing entity @a[tag=ts_target,limit=1] feet run function tavro_storm:beam/draw
scoreboard players operation #m ts = #beam ts
scoreboard players operation #m ts %= #4 ts
execute if score #m ts matches 0 if score #grief ts matches 1 as @a[tag=ts_target,limit=1] at @s run function tavro_storm:beam/grab
execute if score #phase ts matches ..1 anchored eyes positioned ^ ^ ^ if entity @a[tag=ts_target,distance=..5] run return run function tavro_storm:beam/hit
execute if score #phase ts matches 2 anchored eyes positioned ^ ^ ^ if entity @a[tag=ts_target,distance=..7] run return run function tavro_storm:beam/hit
execute if score #phase ts matches 3 anchored eyes positioned ^ ^ ^ if entity @a[tag=ts_target,distance=..9] run return run function tavro_storm:beam/hit
execute if score #phase ts matches 4 anchored eyes positioned ^ ^ ^ if entity @a[tag=ts_target,distance=..12] run function tavro_storm:beam/hit
