scoreboard players operation @s ts_ang %= #360 ts
execute store result entity @s Rotation[0] float 1 run scoreboard players get @s ts_ang
# A falling block removes itself once its age passes 600 ticks; ring blocks stay young.
data modify entity @s Time set value 1
execute if score #phase ts matches 2 rotated as @s positioned ~ ~5 ~ run tp @s ^ ^ ^7
execute if score #phase ts matches 3 rotated as @s positioned ~ ~7 ~ run tp @s ^ ^ ^10
execute if score #phase ts matches 4 rotated as @s positioned ~ ~10 ~ run tp @s ^ ^ ^14
