tellraw @a {"text":"Визер Шторм повержен!","color":"gold","bold":true}
summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:nether_star",count:2}}
xp add @a[distance=..64] 300 points
particle minecraft:explosion ~ ~1 ~ 2 2 2 0 20 force
execute as @a[distance=..96] at @s run playsound minecraft:ui.toast.challenge_complete master @s ~ ~ ~ 1 1
