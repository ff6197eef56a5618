effect give @a[tag=ts_target] minecraft:slow_falling 6 0 true
tag @a remove ts_target
scoreboard players set #beam ts 0
