// Translation layer: the interface is written in Russian; English comes from an exact-match
// dictionary first, then from ordered pattern rules for texts that carry names and numbers.
// The dictionary here holds the shell's texts and the launcher's own (task titles and messages,
// errors); every page and dialog module adds its own texts with addTexts() when it loads.

let lang = localStorage.getItem("tavro-lang") === "en" ? "en" : "ru";
document.documentElement.lang = lang;

const DICT = {
  // Shared words and buttons
  "Отмена": "Cancel",
  "Отменить": "Cancel",
  "Отправить": "Send",
  "Помощник": "Assistant",
  "Настройках": "Settings",
  "Закрыть": "Close",
  "Скрыть": "Dismiss",
  "Скопировать": "Copy",
  "Сохранить": "Save",
  "Сохранено": "Saved",
  "Создать": "Create",
  "Удалить": "Delete",
  "Обновить": "Reload",
  "Загрузка…": "Loading…",
  "Готово": "Done",
  "Автоматически": "Automatic",
  "Название": "Name",
  "Ошибка ": "Error ",
  "Неизвестная ошибка": "Unknown error",
  "Открыть ссылку": "Open link",
  "Текст ошибки скопирован": "Error text copied",
  "Не получилось": "Something went wrong",
  "Не получилось сохранить": "Couldn't save",
  "Не получилось удалить": "Couldn't delete",
  "Не получилось отменить": "Couldn't cancel",
  "Нет связи с лаунчером на компьютере. Он запущен?": "Can't reach the launcher on the computer. Is it running?",

  // Navigation, pages and the frame
  "Играть": "Play",
  "Каталог": "Catalog",
  "Серверы": "Servers",
  "Сервер": "Server",
  "Аккаунт": "Account",
  "С телефона": "From phone",
  "Настройки": "Settings",
  "Не получилось открыть раздел": "Couldn't open this page",
  "Попробовать ещё раз": "Try again",
  "Нет доступа": "No access",
  "Эта ссылка устарела или открыта без ключа. На компьютере откройте Tavro → «С телефона» и отсканируйте QR-код ещё раз.":
    "This link is out of date or was opened without a key. On the computer, open Tavro → “From phone” and scan the QR code again.",
  "Лаунчер не отвечает": "The launcher isn't responding",
  "Проверьте, что Tavro запущен на компьютере и телефон в той же сети Wi‑Fi.":
    "Make sure Tavro is running on the computer and the phone is on the same Wi‑Fi network.",
  "Tavro как приложение": "Tavro as an app",
  "Нажмите «Поделиться» внизу Safari и выберите «На экран „Домой“» — Tavro откроется как приложение.":
    "Tap “Share” at the bottom of Safari and choose “Add to Home Screen” — Tavro will open like an app.",
  "Откройте меню браузера (⋮) и выберите «Установить приложение» или «Добавить на главный экран».":
    "Open the browser menu (⋮) and choose “Install app” or “Add to Home screen”.",
  "Выключить музыку": "Turn music off",
  "Включить музыку": "Turn music on",

  // Account chips
  "Войти": "Sign in",
  "Аккаунт Minecraft": "Minecraft account",
  "Профиль Minecraft": "Minecraft profile",
  "Аккаунт Microsoft": "Microsoft account",
  "Офлайн-профиль": "Offline profile",

  // Appearance: themes, accents and music moods
  "Ночь": "Night",
  "Лес": "Forest",
  "Незер": "Nether",
  "Энд": "End",
  "Океан": "Ocean",
  "Факел": "Torch",
  "Изумруд": "Emerald",
  "Алмаз": "Diamond",
  "Редстоун": "Redstone",
  "Аметист": "Amethyst",
  "Золото": "Gold",
  "Вишня": "Cherry",
  "Спокойная": "Calm",
  "Ночная": "Night",
  "Пианино": "Piano",
  "Космос": "Space",

  // Words more than one page uses
  "Вход через Microsoft": "Sign in with Microsoft",
  "Аргументы JVM": "JVM arguments",
  "Путь к Java": "Java path",
  "Пусто — подберём сами": "Empty — we'll pick one",
  "Музыка": "Music",
  "бета": "beta",
  "альфа": "alpha",
  "Моды": "Mods",
  "Ресурспаки": "Resource packs",
  "Шейдеры": "Shaders",
  "Плагины": "Plugins",
  "Версия Minecraft": "Minecraft version",
  "Адрес скопирован": "Address copied",
  "Свои треки": "My tracks",

  // Task messages from the launcher
  "Проверяю ресурсы игры": "Checking the game assets",
  "Распаковываю нативные библиотеки": "Unpacking native libraries",
  "Запускаю игру": "Starting the game",
  "Скачиваю профиль загрузчика": "Downloading the loader profile",
  "Обновляю вход в аккаунт": "Refreshing the account sign-in",
  "Ищу файл сборки": "Looking for the modpack file",
  "Получаю список модов сборки": "Getting the modpack's list of mods",
  "Распаковываю настройки сборки": "Unpacking the modpack's settings",
  "Minecraft откроется и сам импортирует файл": "Minecraft will open and import the file itself",
  "Не удалось поставить зависимость": "Couldn't install a dependency",
  "Открываю в Minecraft Bedrock": "Opening in Minecraft Bedrock",

  // Download labels, shown as "<label>: <done> из <total>"
  "Индекс ресурсов": "Asset index",
  "Ресурсы": "Assets",
  "Файл игры": "Game file",
  "Библиотеки": "Libraries",
  "Настройки логов": "Logging settings",
  "Установщик": "Installer",
  "Моды сборки": "Modpack mods",

  // Errors from the launcher, whole or as one link of a "cause: detail" chain
  "пустой вопрос": "empty question",
  "неизвестный режим": "unknown mode",
  "профиль не найден — войдите в официальный Minecraft Launcher и попробуйте снова":
    "profile not found — sign in to the official Minecraft Launcher and try again",
  "официальный Minecraft Launcher не найден. Установите его (раздел «Аккаунт» → «Установить Minecraft Launcher»), войдите в нём своей почтой Microsoft и нажмите «Играть» ещё раз":
    "the official Minecraft Launcher was not found. Install it (Account → “Install Minecraft Launcher”), sign in there with your Microsoft e-mail and press “Play” again",
  "сборка добавлена, но открыть Minecraft Launcher не получилось": "the instance was added, but Minecraft Launcher couldn't be opened",
  "Добавляю сборку в Minecraft Launcher": "Adding the instance to Minecraft Launcher",
  "Импорт в Bedrock": "Importing into Bedrock",
  "ключ ИИ не подошёл — проверьте его в Настройках": "the AI key was not accepted — check it in Settings",
  "на аккаунте с ключом закончились деньги для ИИ": "the account of this key has no AI credit left",
  "роутер не ответил по UPnP — возможно, UPnP выключен в его настройках":
    "the router did not answer over UPnP — UPnP may be switched off in its settings",
  "в роутере нет службы WANIPConnection": "the router has no WANIPConnection service",
  "роутер не сообщил внешний адрес": "the router did not report its external address",
  "порты открыты на роутере, но провайдер не даёт «белый» адрес — из интернета до роутера не достучаться":
    "the ports are open on the router, but the provider gives no public address — the router can't be reached from the internet",
  "Туннель playit.gg": "playit.gg tunnel",
  "Скачиваю агент playit.gg": "Downloading the playit.gg agent",
  "playit.gg запущен в отдельном окне — следуйте инструкциям в нём": "playit.gg is running in its own window — follow the instructions there",
  "Запустил установщик playit.gg. После установки откройте playit и следуйте шагам на экране":
    "Started the playit.gg installer. Once it is installed, open playit and follow the steps on screen",
  "Не получилось скачать агент — открыл страницу playit.gg, скачайте его оттуда":
    "Couldn't download the agent — opened the playit.gg page, download it from there",
  "не удалось запустить playit": "couldn't start playit",
  "запуск через Minecraft Launcher": "launching through Minecraft Launcher",
  "сборка ещё устанавливается": "the instance is still being installed",
  "сборка не найдена": "instance not found",
  "эта сборка уже запущена": "this instance is already running",
  "сначала закройте игру": "close the game first",

  // The fixer's reports
  "Проверка модов": "Mod check",
  "Исправление вылета": "Crash fix",
  "Объединение сборок": "Merging instances",
  "ускорение графики": "rendering speed-up",
  "шейдеры": "shaders",
  "освещение": "lighting",
  "оптимизация логики": "game logic optimisation",
  "динамический свет": "dynamic lights",
  "не хватает — попробую скачать с Modrinth": "missing — will try to download it from Modrinth",
  "скачан, его требовал другой мод": "downloaded, another mod needed it",
  "указан в отчёте о вылете": "named in the crash report",
  "не удалось скачать — найдите мод в каталоге вручную": "couldn't download it — find the mod in the catalog yourself",
  "моды просят более новую версию загрузчика, но список версий недоступен": "the mods ask for a newer loader, but the list of versions is unavailable",
  "В ванильной сборке нет модов — проверять нечего": "A vanilla instance has no mods — nothing to check",
  "выберите версию Minecraft": "choose a Minecraft version",
  "аккаунт не найден": "account not found",
  "задача не найдена": "task not found",
  "сначала войдите в аккаунт (вкладка «Аккаунт»)": "sign in first (the “Account” tab)",
  "сначала войдите в аккаунт Minecraft (раздел «Аккаунт»)": "sign in to a Minecraft account first (the “Account” page)",
  "вход устарел — войдите в аккаунт заново": "the sign-in has expired — sign in again",
  "не удалось обновить вход, войдите заново": "couldn't refresh the sign-in, sign in again",
  "не указан Client ID в настройках": "no Client ID in the settings",
  "Для входа через Microsoft нужен Client ID — укажите его в Настройках": "Signing in with Microsoft needs a Client ID — set it in Settings",
  "Для CurseForge нужен API-ключ — укажите его в Настройках": "CurseForge needs an API key — set it in Settings",
  "нет доступа — откройте лаунчер заново или отсканируйте QR-код": "no access — open the launcher again or scan the QR code",
  "ник должен быть от 3 до 16 символов": "a username must be 3 to 16 characters long",
  "в нике можно использовать только латиницу, цифры и _": "a username may only contain Latin letters, digits and _",
  "картинка не получена": "no picture received",
  "подойдут картинки jpg, png, webp или gif": "use a jpg, png, webp or gif picture",
  "недопустимая ссылка": "link not allowed",
  "недопустимый адрес": "invalid address",
  "недопустимый путь": "invalid path",
  "неверный запрос": "bad request",
  "тело запроса не прочитано": "the request body was not read",
  "внутренняя ошибка": "internal error",
  "контрольная сумма не совпала": "checksum mismatch",
  "не удалось запустить Java": "couldn't start Java",
  "не удалось удалить сборку": "couldn't delete the instance",
  "не удалось распаковать Java": "couldn't unpack Java",
  "не удалось получить список версий Minecraft": "couldn't get the list of Minecraft versions",
  "список Java недоступен": "the Java list is unavailable",
  "нет сборки для этой системы": "no build for this system",
  "в архиве нет java": "no java in the archive",
  "Java скачалась, но исполняемый файл не найден": "Java was downloaded, but its executable was not found",
  "индекс ресурсов повреждён": "the asset index is damaged",
  "установщик повреждён": "the installer is damaged",
  "профиль загрузчика повреждён": "the loader profile is damaged",
  "не найден id версии в установщике": "no version id in the installer",
  "слишком длинная цепочка наследования версий": "the chain of inherited versions is too long",
  "файл версии не является объектом JSON": "the version file is not a JSON object",
  "неверный аргумент в файле версии": "invalid argument in the version file",
  "защита токена": "token protection",
  "вход в Xbox Live": "Xbox Live sign-in",
  "вход в Minecraft": "Minecraft sign-in",
  "профиль Minecraft": "Minecraft profile",
  "Xbox Live недоступен в вашей стране": "Xbox Live isn't available in your country",
  "Xbox Live не вернул данные пользователя": "Xbox Live returned no user data",
  "это детский аккаунт — взрослый должен добавить его в семью Microsoft и разрешить игру":
    "this is a child account — an adult has to add it to a Microsoft family and allow the game",
  "Mojang не разрешил вход этому приложению (403). Client ID должен быть одобрен для Minecraft API — подробности в Настройках":
    "Mojang refused sign-in for this app (403). The Client ID must be approved for the Minecraft API — details in Settings",
  "неизвестная папка": "unknown folder",
  "неизвестное действие": "unknown action",
  "в эту папку нельзя загружать": "uploads aren't allowed into this folder",
  "ожидался файл": "a file was expected",
  "файл не получен": "no file received",
  "Modrinth не поддерживает этот тип контента": "Modrinth doesn't support this content type",
  "CurseForge не вернул раздел Minecraft Bedrock": "CurseForge returned no Minecraft Bedrock section",
  "CurseForge отклонил API-ключ — проверьте его в Настройках": "CurseForge rejected the API key — check it in Settings",
  "в ванильную сборку моды не ставятся — создайте сборку с Fabric, Forge, NeoForge или Quilt":
    "mods don't go into a vanilla instance — create an instance with Fabric, Forge, NeoForge or Quilt",
  "плагины ставятся на сервер, а не в сборку": "plugins go onto a server, not into an instance",
  "этот тип контента нельзя поставить на сервер": "this type of content can't go onto a server",
  "не выбрано, куда устанавливать": "nothing was chosen to install into",
  "сервер не найден": "server not found",
  "файлы не найдены": "no files found",
  "не удалось открыть файл": "couldn't open the file",
  "у сборки нет файлов": "the modpack has no files",
  "в сборке не указана версия Minecraft": "the modpack names no Minecraft version",
  "для сборок CurseForge нужен API-ключ CurseForge (Настройки)": "CurseForge modpacks need a CurseForge API key (Settings)",
  "это не сборка Modrinth (.mrpack) и не сборка CurseForge (.zip с manifest.json)":
    "this is neither a Modrinth modpack (.mrpack) nor a CurseForge modpack (.zip with manifest.json)",
  "modrinth.index.json повреждён": "modrinth.index.json is damaged",
  "manifest.json повреждён": "manifest.json is damaged",
  "Сервер сохраняет мир": "The server is saving the world",
  "Делаю копию мира": "Backing up the world",
  "Копирую мир, МБ": "Copying the world, MB",
  "Распаковываю копию": "Unpacking the backup",
  "Сохраняю текущий мир в копию": "Backing up the current world",
  "Возвращаю мир": "Restoring the world",
  "у сервера ещё нет мира": "the server has no world yet",
  "копия не найдена": "backup not found",
  "в копии нет мира": "the backup holds no world",
  "сначала остановите сервер": "stop the server first",
  "сервер ещё запускается — сделайте копию, когда он запустится": "the server is still starting — make the backup once it runs",
  "сервер останавливается — сделайте копию, когда он остановится": "the server is stopping — make the backup once it has stopped",
  "сервер остановился во время копирования мира": "the server stopped while the world was being copied",
  "Сервер упал три раза за 10 минут — автоматический перезапуск остановлен": "The server crashed three times within 10 minutes — automatic restarts stopped",
};

// "<n> <noun>" with the noun in any of its Russian forms; English only tells one from many.
// The number may be an English short count such as "12K" or "1.5M".
const counted = (forms, one, many) =>
  [new RegExp(`^(\\d+(?:\\.\\d+)?[KM]?) (?:${forms})$`), (_, n) => `${n} ${n === "1" ? one : many}`];

// First match wins, so specific rules come before general ones.
const RULES = [
  // Task titles
  [/^Установка «(.+)»$/, "Installing “$1”"],
  [/^Запуск «(.+)»$/, "Launching “$1”"],
  [/^Проверка «(.+)»$/, "Checking “$1”"],
  [/^Исправление модов «(.+)»$/, "Fixing the mods of “$1”"],
  [/^Исправление вылета «(.+)»$/, "Fixing the crash of “$1”"],
  [/^Открываю «(.+)» в Minecraft Launcher$/, "Opening “$1” in Minecraft Launcher"],
  [/^Импорт сборки (.+)$/, "Importing modpack $1"],

  // Task messages
  [/^Скачиваю описание Minecraft (.+)$/, "Downloading the Minecraft $1 description"],
  [/^Скачиваю Minecraft (.+)$/, "Downloading Minecraft $1"],
  [/^Читаю описание версии (.+)$/, "Reading the description of version $1"],
  [/^Скачиваю Java (\d+) \(Eclipse Temurin, ~(\d+) МБ\)$/, "Downloading Java $1 (Eclipse Temurin, ~$2 MB)"],
  [/^Скачиваю Java (\d+) от (.+)$/, "Downloading Java $1 from $2"],
  [/^Скачиваю Java (\d+)$/, "Downloading Java $1"],
  [/^Использую Java, найденную на компьютере: (.+)$/, "Using the Java found on this computer: $1"],
  [/^Скачиваю установщик (.+)$/, (_, what) => `Downloading the ${tr(what)} installer`],
  [/^Устанавливаю (.+) \(это может занять пару минут\)$/, (_, what) => `Installing ${tr(what)} (this may take a couple of minutes)`],
  [/^(.+): (\d+) из (\d+)$/, (_, label, done, total) => `${tr(label)}: ${done} of ${total}`],
  [/^Скачиваю сборку (.+)$/, "Downloading modpack $1"],
  [/^Зависимость (.+) не найдена для (.+) — пропускаю$/, "Dependency $1 not found for $2 — skipping"],
  [/^Файл скачан \((.+)\)\. Это не \.mcaddon\/\.mcpack — открыл папку, распакуйте вручную$/,
    "File downloaded ($1). It isn't an .mcaddon/.mcpack — its folder is open, unpack it yourself"],
  [/^(\d+) файл\(ов\) авторы разрешили скачивать только вручную — скачайте их по ссылкам и положите в папку сборки$/,
    "$1 file(s) may only be downloaded by hand, as their authors wish — download them from the links and put them into the instance folder"],
  [/^Читаю моды$/, "Reading the mods"],
  [/^Подбираю версии (\d+) модов под (.+)$/, "Looking for versions of $1 mods for $2"],
  [/^Скачиваю недостающий мод (.+)$/, "Downloading the missing mod $1"],
  [/^Обновляю (.+) до (.+)$/, "Updating $1 to $2"],
  // Last of the downloads: the names of mods and packs.
  [/^Скачиваю (.+)$/, "Downloading $1"],

  // The fixer's report: what it did or would do, and what is left
  [/^будет: ([\s\S]+)$/, (_, rest) => `to do: ${tr(rest)}`],
  [/^(.+), подходящей версии не нашлось$/, (_, why) => `${tr(why)}, no fitting version found`],
  [/^(.+) — поищу подходящую версию, иначе выключу$/, (_, why) => `${tr(why)} — will look for a fitting version, else disable it`],
  [/^мод не для (.+) \((.+)\)$/, (_, loader, has) => `not a mod for ${tr(loader)} (${has})`],
  [/^мод для другой версии Minecraft \((.+)\)$/, "a mod for another Minecraft version ($1)"],
  [/^скачана подходящая версия (.+)$/, "a fitting version was downloaded: $1"],
  [/^нет версии для (.+) — мод выключен$/, (_, what) => `no version for ${tr(what)} — the mod is disabled`],
  [/^дубликат, оставлена версия (.+)$/, "a duplicate, version $1 is kept"],
  [/^конфликтует с (.+) \(([^()]+)\), оставлен (.+)$/, (_, other, group, kept) => `conflicts with ${other} (${tr(group)}), ${kept} is kept`],
  [/^несовместим с (.+)$/, "incompatible with $1"],
  [/^автор предупреждает о проблемах вместе с (.+)$/, "the author warns of problems together with $1"],
  [/^заменён на (.+)$/, "replaced by $1"],
  [/^обновлён: (.+) требует версию (.+)$/, "updated: $1 needs version $2"],
  [/^просит (.+) версии (.+), а стоит (.+)$/, "asks for $1 version $2, but $3 is installed"],
  [/^нужен (.+), а оставлен другой мод того же типа — вместо него поставлен (.+)$/, "needs $1, but another mod of its kind was kept — $2 is installed in its place"],
  [/^нужен (.+), который конфликтует с оставленными модами$/, "needs $1, which conflicts with the mods kept"],
  [/^не хватает мода «(.+)», а скачать его не получилось$/, "mod “$1” is missing and couldn't be downloaded"],
  [/^нужен мод «(.+)» — найдите его вручную в каталоге$/, "needs mod “$1” — find it in the catalog yourself"],
  [/^обновлю до (.+)$/, "will update to $1"],
  [/^обновлён с (.+) до (.+) — этого требуют моды$/, "updated from $1 to $2 — the mods need it"],
  [/^не удалось обновить загрузчик: ([\s\S]+)$/, (_, why) => `couldn't update the loader: ${tr(why)}`],
  [/^моды требуют версию загрузчика, которой нет для Minecraft (.+)$/, "the mods need a loader version that doesn't exist for Minecraft $1"],
  [/^не удалось выключить: (.+) \(([^()]*)\)$/, (_, why, cause) => `couldn't disable it: ${tr(why)} (${cause})`],
  [/^его требует (.+)$/, "$1 needs it"],

  [/^Копия мира «(.+)»$/, "World backup of “$1”"],
  [/^Возврат мира «(.+)»$/, "Restoring the world of “$1”"],
  [/^сервер не ответил на «(.+)»$/, "the server did not answer “$1”"],
  [/^копия мира не сделана: ([\s\S]+)$/, (_, why) => `the world backup failed: ${tr(why)}`],

  // Errors that carry names; the chain rule at the end splits the rest
  [/^Minecraft Launcher открывается\. Выберите установку «(.+)» рядом с кнопкой «Играть»$/,
    "Minecraft Launcher is opening. Choose the installation “$1” next to the “Play” button"],
  [/^не удалось прочитать (.+) официального лаунчера$/, "couldn't read the official launcher's $1"],
  [/^модель «(.+)» не найдена — выберите другую в Настройках$/, "model “$1” not found — choose another one in Settings"],
  [/^«(.+)» — не аудиофайл\. Подойдут mp3, ogg, wav, m4a, flac$/, "“$1” is not an audio file. Use mp3, ogg, wav, m4a or flac"],
  [/^не удалось скачать Java (\d+)\.\nMojang: ([^\n]*)\nEclipse Temurin: ([^\n]*)\nМожно установить Java \d+ вручную и указать путь в Настройках$/,
    (_, major, mojang, temurin) =>
      `couldn't download Java ${major}.\nMojang: ${tr(mojang)}\nEclipse Temurin: ${tr(temurin)}\nYou can install Java ${major} yourself and set its path in Settings`],
  [/^Java (\d+) \((.+)\) недоступна для этой системы — укажите путь к Java в настройках$/,
    "Java $1 ($2) isn't available for this system — set the Java path in the settings"],
  [/^установщик отработал, но версия не появилась:\n([\s\S]*)$/, "the installer finished, but the version did not appear:\n$1"],
  [/^установщик (.+) завершился с ошибкой$/, "the $1 installer failed"],
  [/^на этом аккаунте не куплена Minecraft: Java Edition \(или не создан ник на (.+)\)$/,
    "this account hasn't bought Minecraft: Java Edition (or has no username yet on $1)"],
  [/^у этого аккаунта Microsoft нет профиля Xbox — зайдите один раз на (.+) и создайте его$/,
    "this Microsoft account has no Xbox profile — visit $1 once and create one"],
  [/^аккаунт требует подтверждения возраста на (.+)$/, "the account needs age verification at $1"],
  [/^ошибка Xbox Live \((.+)\)$/, "Xbox Live error ($1)"],
  [/^сервер ответил (\d+) \((.+)\)$/, "the server answered $1 ($2)"],
  [/^роутер отказал \((\d+) ?(.*)\)$/, "the router refused ($1 $2)"],
  [/^порт (\d+)\/(TCP|UDP)$/, "port $1/$2"],
  [/^не удалось разобрать ответ (.+)$/, "couldn't read the answer from $1"],
  [/^файл версии (.+) не найден или повреждён$/, "the version file $1 is missing or damaged"],
  [/^версия (.+) не найдена$/, "version $1 not found"],
  [/^у версии (.+) нет файла игры$/, "version $1 has no game file"],
  [/^не хватает библиотеки (.+) — переустановите сборку$/, "library $1 is missing — reinstall the instance"],
  [/^для Minecraft (.+) нет версий (.+)$/, "there are no $2 versions for Minecraft $1"],
  [/^нет контрольной суммы для (.+)$/, "no checksum for $1"],
  [/^в установщике нет (.+)$/, "the installer has no $1"],
  [/^неизвестный загрузчик (.+)$/, "unknown loader $1"],
  [/^загрузчик (.+) не поддерживается$/, "loader $1 isn't supported"],
  [/^«(.+)» уже есть в папке$/, "“$1” is already in the folder"],
  [/^у «(.+)» нет версии для Minecraft (\S+) (.+)$/, (_, title, mc, loader) => `“${title}” has no version for Minecraft ${mc} ${tr(loader)}`],
  [/^автор «(.+)» запретил скачивание через сторонние лаунчеры\. Скачайте файл вручную: (.+)$/,
    "the author of “$1” forbids downloads through other launchers. Download the file by hand: $2"],
  [/^автор запретил скачивание через лаунчеры — скачайте вручную: (.+)$/, "the author forbids downloads through launchers — download it by hand: $1"],
  [/^автор запретил скачивание через лаунчеры\. Скачайте архив вручную \((.+)\) и импортируйте его кнопкой «Импорт»$/,
    "the author forbids downloads through launchers. Download the archive by hand ($1) and import it with the “Import” button"],

  // Counted nouns
  counted("мод|мода|модов", "mod", "mods"),
  counted("сборка|сборки|сборок", "instance", "instances"),
  counted("файл|файла|файлов", "file", "files"),
  counted("игрок|игрока|игроков", "player", "players"),
  counted("мир|мира|миров", "world", "worlds"),
  counted("трек|трека|треков", "track", "tracks"),
  counted("версия|версии|версий", "version", "versions"),
  counted("скачивание|скачивания|скачиваний", "download", "downloads"),

  // "cause: detail" chains of errors: each link on its own
  [/^([^\n]+?): ([\s\S]+)$/, (_, head, rest) => `${tr(head)}: ${tr(rest)}`],
];

const CYRILLIC = /[\u0400-\u04FF]/;

// A page's or dialog's own texts, added when its module loads. A text already known is a
// mistake: one of the two translations would silently win.
export function addTexts(texts) {
  for (const [ru, en] of Object.entries(texts)) {
    if (Object.prototype.hasOwnProperty.call(DICT, ru)) console.error(`i18n: "${ru}" is translated twice`);
    DICT[ru] = en;
  }
}

export const getLang = () => lang;

export function tr(text) {
  if (lang === "ru" || text == null) return text;
  const s = String(text);
  if (Object.prototype.hasOwnProperty.call(DICT, s)) return DICT[s];
  if (!CYRILLIC.test(s)) return s;
  for (const [re, to] of RULES) {
    if (re.test(s)) return s.replace(re, to);
  }
  return s;
}

export function setLang(next) {
  next = next === "en" ? "en" : "ru";
  const changed = next !== lang;
  lang = next;
  document.documentElement.lang = lang;
  localStorage.setItem("tavro-lang", lang);
  return changed;
}
