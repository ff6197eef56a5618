execute as @e[type=minecraft:wither,tag=!ts_seen] at @s run function tavro_storm:check_wither
execute as @e[type=minecraft:item,tag=!ts_chk] run function tavro_storm:star/check
execute as @e[type=minecraft:item,tag=ts_cand,tag=!ts_star] at @s if block ~ ~-0.5 ~ minecraft:crying_obsidian run function tavro_storm:star/arm
execute as @e[type=minecraft:item,tag=ts_star] at @s run function tavro_storm:star/tick
execute as @e[type=minecraft:wither,tag=ts_storm,limit=1] at @s run function tavro_storm:storm/tick
execute if score #alive ts matches 1 unless entity @e[type=minecraft:wither,tag=ts_storm] run function tavro_storm:storm/missing with storage tavro_storm:pos
execute as @e[type=minecraft:falling_block,tag=ts_debris] at @s run function tavro_storm:debris/tick
