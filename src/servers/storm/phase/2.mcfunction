scoreboard players set #phase ts 2
attribute @s minecraft:{A}scale base set 3.5
attribute @s minecraft:{A}max_health base set 700
data modify entity @s Health set value 700f
effect give @s minecraft:resistance infinite 0 true
title @a[distance=..160] subtitle {"text":"Его луч стал сильнее, вокруг кружатся обломки","color":"gray"}
title @a[distance=..160] title {"text":"Шторм растёт","color":"dark_purple"}
function tavro_storm:phase/announce
