scoreboard objectives add ts dummy
scoreboard objectives add ts_ang dummy
scoreboard objectives add ts_t dummy
scoreboard players set #2 ts 2
scoreboard players set #4 ts 4
scoreboard players set #10 ts 10
scoreboard players set #100 ts 100
scoreboard players set #360 ts 360
scoreboard players set #600 ts 600
execute unless score #init ts matches 1 run function tavro_storm:setup
