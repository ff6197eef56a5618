execute if entity @e[type=minecraft:wither,tag=ts_storm] run return run tellraw @a {"text":"Шторм уже есть в мире. Убрать его: /function tavro_storm:remove","color":"red"}
summon minecraft:wither ~ ~3 ~ {Tags:["ts_storm","ts_seen"],PersistenceRequired:1b,Invul:220,{NAME}}
execute as @e[type=minecraft:wither,tag=ts_storm,limit=1] at @s run function tavro_storm:storm/init
