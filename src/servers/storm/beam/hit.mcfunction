damage @a[tag=ts_target,limit=1] 6 minecraft:wither by @s
effect give @a[tag=ts_target] minecraft:wither 4 1
function tavro_storm:beam/stop
