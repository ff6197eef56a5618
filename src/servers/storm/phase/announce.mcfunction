execute as @a[distance=..160] at @s run playsound minecraft:entity.wither.spawn hostile @s ~ ~ ~ 4 0.5
particle minecraft:explosion ~ ~2 ~ 3 3 3 0 30 force
