scoreboard players set #phase ts 3
attribute @s minecraft:{A}scale base set 5
attribute @s minecraft:{A}max_health base set 1000
data modify entity @s Health set value 1000f
effect give @s minecraft:resistance infinite 1 true
weather thunder
title @a[distance=..160] subtitle {"text":"Появились его слуги","color":"gray"}
title @a[distance=..160] title {"text":"Шторм набирает силу","color":"dark_purple"}
function tavro_storm:phase/announce
