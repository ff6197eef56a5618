execute if block ~ ~ ~ #tavro_storm:skip run return 0
function tavro_storm:debris/spawn
setblock ~ ~ ~ minecraft:air
scoreboard players add #eaten ts 1
