tag @a remove ts_target
execute if score #phase ts matches ..1 run tag @p[distance=..24,gamemode=!creative,gamemode=!spectator] add ts_target
execute if score #phase ts matches 2 run tag @p[distance=..32,gamemode=!creative,gamemode=!spectator] add ts_target
execute if score #phase ts matches 3 run tag @p[distance=..40,gamemode=!creative,gamemode=!spectator] add ts_target
execute if score #phase ts matches 4 run tag @p[distance=..48,gamemode=!creative,gamemode=!spectator] add ts_target
execute unless entity @a[tag=ts_target] run return run scoreboard players set #beam ts 0
execute as @a[distance=..64] at @s run playsound minecraft:entity.wither.ambient hostile @s ~ ~ ~ 4 0.5
title @a[tag=ts_target] actionbar {"text":"Шторм затягивает вас — бегите!","color":"dark_purple"}
