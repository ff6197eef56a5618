tag @s add ts_seen
execute if entity @s[tag=ts_storm] run return 0
execute if block ~ ~-0.5 ~ #tavro_storm:core run function tavro_storm:storm/from_build
