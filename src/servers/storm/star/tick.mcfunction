scoreboard players add @s ts_t 1
particle minecraft:portal ~ ~0.5 ~ 0.3 0.5 0.3 0.5 10
execute if score @s ts_t matches 20 run playsound minecraft:block.portal.trigger block @a[distance=..32] ~ ~ ~ 1 0.6
execute if score @s ts_t matches 80.. run function tavro_storm:star/burst
