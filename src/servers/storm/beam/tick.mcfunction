scoreboard players add #beam ts 1
execute if score #beam ts matches 200 run function tavro_storm:beam/start
execute if score #beam ts matches 201..280 run function tavro_storm:beam/pull
execute if score #beam ts matches 281.. run function tavro_storm:beam/stop
