scoreboard players set #phase ts 1
attribute @s minecraft:{A}scale base set 2
attribute @s minecraft:{A}max_health base set 400
data modify entity @s Health set value 400f
