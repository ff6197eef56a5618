scoreboard players set #init ts 1
scoreboard players set #grief ts 1
scoreboard players set #alive ts 0
scoreboard players set #phase ts 0
scoreboard players set #eaten ts 0
