scoreboard players set #alive ts 0
execute store result score #diff ts run difficulty
execute if score #diff ts matches 0 run tellraw @a {"text":"Шторм исчез: на мирной сложности боссов не бывает.","color":"gray"}
$execute unless score #diff ts matches 0 in $(dim) positioned $(x) $(y) $(z) run function tavro_storm:storm/loot
kill @e[type=minecraft:falling_block,tag=ts_ring]
kill @e[type=minecraft:falling_block,tag=ts_debris]
effect give @a[tag=ts_target] minecraft:slow_falling 8 0 true
tag @a remove ts_target
weather clear
