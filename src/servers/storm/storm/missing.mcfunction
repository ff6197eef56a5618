# The storm is gone from the entity list both when it died and when its area unloaded; only
# a loaded area means it died.
$execute in $(dim) if loaded $(x) $(y) $(z) run function tavro_storm:storm/died with storage tavro_storm:pos
