scoreboard players set #alive ts 0
# Sent below the world before it dies, so removing it leaves no nether star behind.
execute as @e[type=minecraft:wither,tag=ts_storm] at @s run tp @s ~ -400 ~
kill @e[type=minecraft:wither,tag=ts_storm]
kill @e[type=minecraft:falling_block,tag=ts_ring]
kill @e[type=minecraft:falling_block,tag=ts_debris]
kill @e[type=minecraft:marker,tag=ts_pick]
effect give @a[tag=ts_target] minecraft:slow_falling 8 0 true
tag @a remove ts_target
tellraw @a {"text":"Шторм убран.","color":"gray"}
