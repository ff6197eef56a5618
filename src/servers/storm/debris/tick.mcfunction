execute unless entity @e[type=minecraft:wither,tag=ts_storm] run return run kill @s
execute facing entity @e[type=minecraft:wither,tag=ts_storm,limit=1] eyes run tp @s ^ ^ ^0.9
