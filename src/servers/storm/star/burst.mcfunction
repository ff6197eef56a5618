particle minecraft:explosion ~ ~ ~ 1 1 1 0 10 force
setblock ~ ~-0.5 ~ minecraft:air
function tavro_storm:spawn
kill @s
