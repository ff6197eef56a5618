scoreboard players set #phase ts 4
attribute @s minecraft:{A}scale base set 7
attribute @s minecraft:{A}max_health base set 1024
data modify entity @s Health set value 1024f
effect give @s minecraft:resistance infinite 1 true
title @a[distance=..160] subtitle {"text":"Тьма накрывает всё вокруг","color":"gray"}
title @a[distance=..160] title {"text":"Шторм на пределе","color":"dark_red"}
function tavro_storm:phase/announce
