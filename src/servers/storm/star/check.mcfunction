tag @s add ts_chk
execute if entity @s[nbt={Item:{id:"minecraft:nether_star"}}] run tag @s add ts_cand
