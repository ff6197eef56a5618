scoreboard players set #grief ts 1
tellraw @a {"text":"Шторм снова затягивает блоки.","color":"gray"}
