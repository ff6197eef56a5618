scoreboard players set #grief ts 0
tellraw @a {"text":"Шторм больше не ломает блоки.","color":"gray"}
