// Translation layer: the interface is written in Russian; English comes from an exact-match
// dictionary first, then from ordered pattern rules for texts that carry names and numbers.
"use strict";

const TavroI18n = (() => {
  let lang = localStorage.getItem("tavro-lang") === "en" ? "en" : "ru";
  document.documentElement.lang = lang;

  const DICT = {
    // Shared words and buttons
    "Отмена": "Cancel",
    "Отменить": "Cancel",
    "Закрыть": "Close",
    "Скрыть": "Dismiss",
    "Скопировать": "Copy",
    "Сохранить": "Save",
    "Сохранено": "Saved",
    "Создать": "Create",
    "Удалить": "Delete",
    "Применить": "Apply",
    "Обновить": "Reload",
    "Выбрать": "Select",
    "Запустить": "Start",
    "Стоп": "Stop",
    "Включить": "Turn on",
    "Выключить": "Turn off",
    "Поставить": "Install",
    "Настроить": "Customize",
    "Все": "See all",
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
    "Настройках": "Settings",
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

    // Account chip and accounts
    "Войти": "Sign in",
    "Выйти": "Sign out",
    "Закрыть Tavro": "Quit Tavro",
    "Аккаунт Minecraft": "Minecraft account",
    "Профиль Minecraft": "Minecraft profile",
    "Аккаунт Microsoft": "Microsoft account",
    "Офлайн-профиль": "Offline profile",
    "Играет": "Active",
    "Не получилось выбрать": "Couldn't switch",
    "Выйти из аккаунта?": "Sign out of this account?",
    "Профиль «%s» будет удалён из лаунчера.": "Profile “%s” will be removed from the launcher.",
    "Не получилось выйти": "Couldn't sign out",
    "Пока ни одного аккаунта. Войдите через Microsoft или создайте офлайн-профиль.":
      "No accounts yet. Sign in with Microsoft or create an offline profile.",
    "E-mail (необязательно)": "Email (optional)",
    "Лицензия Minecraft: скины, сетевые серверы и Realms.": "Licensed Minecraft: skins, online servers and Realms.",
    "Войти через браузер": "Sign in with a browser",
    "Войти по коду": "Sign in with a code",
    "Для входа через Microsoft укажите Client ID в ": "To sign in with Microsoft, set the Client ID in ",
    "Укажите Client ID в Настройках.": "Set the Client ID in Settings.",
    "Ник": "Username",
    "Не получилось создать профиль": "Couldn't create the profile",
    "Профиль «%s» создан": "Profile “%s” created",
    "Профили Minecraft Launcher": "Minecraft Launcher profiles",
    "Играть под этим профилем": "Play as this profile",
    "Как запускать игру": "How to launch the game",
    "Через Minecraft Launcher": "Through Minecraft Launcher",
    "Прямо из Tavro": "Directly from Tavro",
    "Сохранённые аккаунты": "Saved accounts",
    "Для игры без лицензии: одиночная игра и серверы без проверки.":
      "For playing without a license: single-player and servers that don't check accounts.",
    "До 16 символов: латиница, цифры и _": "Up to 16 characters: Latin letters, digits and _",
    "Вход не удался": "Sign-in failed",
    "Вход через Microsoft": "Sign in with Microsoft",
    "Откройте страницу входа и введите код:": "Open the sign-in page and enter the code:",
    "Код скопирован": "Code copied",
    "Ждём подтверждения…": "Waiting for confirmation…",
    "Войдите в открывшемся окне браузера.": "Sign in using the browser window that just opened.",
    "Открыть ещё раз": "Open again",
    "Проверяем…": "Checking…",
    "Вы вошли как ": "Signed in as ",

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

    // Instances
    "Ванилла": "Vanilla",
    "снапшот": "snapshot",
    "бета": "beta",
    "альфа": "alpha",
    " (бета)": " (beta)",
    "рекомендуемая": "recommended",
    "новейшая": "latest",
    "Сборка": "Instance",
    "Новая сборка": "New instance",
    "Последняя сборка": "Last played",
    "Все сборки": "All instances",
    "Импорт сборки": "Import modpack",
    "Объединить сборки": "Merge instances",
    "Пока ни одной сборки. Создайте первую — это пара кликов.": "No instances yet. Create your first one — it only takes a couple of clicks.",
    "Соберите свой Minecraft": "Build your own Minecraft",
    "Любая версия, моды и сборки — всё ставится само.": "Any version, mods and modpacks — everything installs itself.",
    "Запущена": "Running",
    "Запускается": "Starting",
    "Устанавливается": "Installing",
    "Не установлена": "Not installed",
    "Вылетела": "Crashed",
    "Готова": "Ready",
    "Запуск…": "Launching…",
    "Установка…": "Installing…",
    "Доустановить": "Finish installing",
    "Журнал": "Log",
    "Игра запускается — окно появится через несколько секунд": "The game is starting — its window will appear in a few seconds",
    "Игра запускается на компьютере": "The game is starting on the computer",
    "Не удалось запустить игру": "Couldn't start the game",
    "Не получилось проверить файлы": "Couldn't check the files",
    "Сборка «%s» готова": "Instance “%s” is ready",
    "Сборка «%s» устанавливается": "Instance “%s” is being installed",
    "Установка не удалась": "Installation failed",
    "Закрыть игру?": "Close the game?",
    "Несохранённый прогресс в игре может пропасть.": "Unsaved progress in the game may be lost.",
    "Не получилось закрыть игру": "Couldn't close the game",
    "Импорт не удался": "Import failed",
    "Импорт начат": "Import started",
    "Не удалось загрузить список версий": "Couldn't load the version list",
    "Версия Minecraft": "Minecraft version",
    "Версия загрузчика": "Loader version",
    "Загрузчик модов": "Mod loader",
    "Например: Выживание с друзьями": "For example: Survival with friends",
    "%s не поддерживает Minecraft %v": "%s doesn't support Minecraft %v",
    "Можно оставить пустым — назовём по версии": "Can be left empty — we'll name it after the version",
    "Показать снапшоты, бета- и альфа-версии": "Show snapshots, betas and alphas",
    "Не получилось создать сборку": "Couldn't create the instance",
    "Основа": "Base",
    "Добавить моды из": "Add mods from",
    "Другая версия или загрузчик: ": "Different version or loader: ",
    "Объединить": "Merge",
    "Не получилось объединить": "Couldn't merge",
    "Объединить не получилось": "Merge failed",
    "Сборки объединены": "Instances merged",
    "Как в настройках лаунчера": "Same as in the launcher settings",
    "Память, МБ": "Memory, MB",
    "Пусто — как в настройках лаунчера": "Empty — same as in the launcher settings",
    "Аргументы JVM": "JVM arguments",
    "Путь к Java": "Java path",
    "Пусто — подберём сами": "Empty — we'll pick one",
    "Цвет значка": "Icon color",
    "Обслуживание": "Maintenance",
    "Проверить файлы": "Check files",
    "Открыть папку": "Open folder",
    "Не получилось открыть папку": "Couldn't open the folder",
    "Удалить сборку?": "Delete this instance?",
    "Сборка «%s» и все её миры будут удалены с компьютера.": "Instance “%s” and all its worlds will be deleted from the computer.",
    "Сборка удалена": "Instance deleted",

    // Home page cards
    "Работает": "Running",
    "Останавливается": "Stopping",
    "Выключен": "Stopped",
    "Упал": "Crashed",
    "Популярные моды": "Popular mods",
    "Популярные сборки": "Popular modpacks",
    // The Russian "one" form also stands for 21, 101, 12 001…; the counts on these cards are
    // large, so English reads them as many.
    "скачивание": "downloads",
    "скачивания": "downloads",
    "скачиваний": "downloads",
    "Не получилось поставить": "Couldn't install",
    "Ставлю «%s»": "Installing “%s”",
    "Музыка": "Music",
    "Свои треки": "My tracks",
    "генерируется на лету": "generated on the fly",
    "Следующий трек": "Next track",
    "Совет": "Tip",
    "Ещё совет": "Another tip",
    "Сборку можно запустить и с телефона: откройте «С телефона» на компьютере и отсканируйте QR-код.":
      "You can start an instance from your phone too: open “From phone” on the computer and scan the QR code.",
    "Если игра вылетает, загляните во вкладку «Журнал» сборки — там видно, что пошло не так.":
      "If the game crashes, look at the instance's “Log” tab — it shows what went wrong.",
    "Моды для Fabric не работают на Forge и наоборот: каталог сам покажет подходящие.":
      "Fabric mods don't work on Forge and vice versa: the catalog shows only the ones that fit.",
    "Больше памяти — не всегда лучше: 4–6 ГБ хватает почти любой сборке.":
      "More memory isn't always better: 4–6 GB is enough for almost any instance.",
    "Сервер «Java + Bedrock» пускает друзей и с ПК, и с телефонов.":
      "A “Java + Bedrock” server lets friends join from both PCs and phones.",
    "В «Настройках» можно сменить тему, цвет и даже поставить свою картинку на главную.":
      "In “Settings” you can change the theme and color, and even put your own picture on the home page.",
    "Офлайн-профиль подходит для игры по локальной сети без аккаунта Microsoft.":
      "An offline profile is enough for playing over a local network without a Microsoft account.",
    "Кнопка «Проверить файлы» в настройках сборки докачает всё, что повредилось.":
      "The “Check files” button in an instance's settings downloads again anything that got damaged.",
    "Музыка в лаунчере сама затихает, когда запускается игра.": "The launcher's music fades out by itself when a game starts.",
    "Попробуйте ввести секретное слово в настройках внешнего вида.": "Try typing a secret word in the appearance settings.",
    "Готово — откройте Minecraft": "Done — open Minecraft",
    "Не удалось запустить Bedrock": "Couldn't start Bedrock",
    "Minecraft запускается": "Minecraft is starting",
    "Аддон или мир из файла": "Add-on or world from a file",
    "Minecraft для Windows": "Minecraft for Windows",
    "не установлен": "not installed",

    // From phone
    "Открыть доступ с телефона": "Allow access from a phone",
    "Телефон должен быть в той же сети Wi‑Fi, что и компьютер.": "The phone must be on the same Wi‑Fi network as the computer.",
    "У компьютера нет локальной сети — подключите его к Wi‑Fi или кабелю.":
      "The computer has no local network — connect it to Wi‑Fi or a cable.",
    "QR-код": "QR code",
    "Отсканируйте камерой телефона": "Scan with your phone's camera",
    "Или откройте адрес в браузере телефона:": "Or open this address in the phone's browser:",
    "Адрес скопирован": "Address copied",
    "Включите доступ — здесь появится QR-код.": "Turn on access and a QR code will appear here.",
    "Управляйте лаунчером с телефона: запускайте сборки и серверы, ставьте моды.":
      "Control the launcher from your phone: start instances and servers, install mods.",

    // Settings
    "Язык": "Language",
    "Игра": "Game",
    "Память для игры, МБ": "Game memory, MB",
    "На компьютере: ": "This computer has ",
    "Ищем Java…": "Looking for Java…",
    "На компьютере Java не найдена — лаунчер скачает нужную сам.": "No Java found on this computer — the launcher will download the right one itself.",
    "Сначала искать Java на компьютере. Если подходящей нет — скачать (для большинства версий это Java 17).":
      "Look for Java on this computer first. If none fits, download it (for most versions that's Java 17).",
    "Музыка в лаунчере": "Music in the launcher",
    "Что играть": "What to play",
    "Генерировать": "Generate",
    "Настроение": "Mood",
    "Громкость": "Volume",
    "Играть и во время игры": "Keep playing during games",
    "Своих треков пока нет.": "No tracks of your own yet.",
    "Загрузить треки": "Upload tracks",
    "Треки добавлены": "Tracks added",
    "Треки не загрузились": "Couldn't upload the tracks",
    "Внешний вид": "Appearance",
    "Тема": "Theme",
    "Цвет": "Color",
    "Свой цвет": "Custom color",
    "Масштаб": "Scale",
    "Картинка на главной": "Home page picture",
    "Своя картинка на главной": "Custom home page picture",
    "Убрать картинку": "Remove picture",
    "Картинка не загрузилась": "Couldn't upload the picture",
    "Картинка на главной обновлена": "Home page picture updated",
    "Секретное слово": "Secret word",
    "Секрет найден! Загляните на главную": "Secret found! Take a look at the home page",
    "Пиксельные заголовки": "Pixel headings",
    "Без рисунка неба на главной": "No sky artwork on the home page",
    "Без анимаций": "No animations",
    "Помощник": "Assistant",
    "С ключом API помощник отвечает умнее; без него работают встроенные подсказки.":
      "With an API key the assistant gives smarter answers; without one it uses built-in hints.",
    "Ключ API": "API key",
    "Ключ сохранён — введите новый, чтобы заменить": "Key saved — enter a new one to replace it",
    "Модель": "Model",
    "Удалить ключ": "Remove key",
    "Ключ удалён": "Key removed",
    "Client ID приложения Microsoft нужен для входа в лицензионный аккаунт.":
      "A Microsoft app Client ID is needed to sign in to a licensed account.",
    "О программе": "About",
    "Папка данных: ": "Data folder: ",
    "Выйти из лаунчера": "Quit the launcher",
    "Выйти из лаунчера?": "Quit the launcher?",
    "Tavro закроется. Запущенные игры продолжат работать.": "Tavro will close. Running games will keep going.",
    "Не получилось закрыть лаунчер": "Couldn't close the launcher",
    "Лаунчер закрыт": "The launcher is closed",
    "Это окно можно закрыть.": "You can close this window now.",

    // Task messages from the launcher
    "Проверяю ресурсы игры": "Checking the game assets",
    "Распаковываю нативные библиотеки": "Unpacking native libraries",
    "Запускаю игру": "Starting the game",
    "Скачиваю профиль загрузчика": "Downloading the loader profile",
    "Обновляю вход в аккаунт": "Refreshing the account sign-in",
    // Download labels, shown as "<label>: <done> из <total>"
    "Индекс ресурсов": "Asset index",
    "Ресурсы": "Assets",
    "Файл игры": "Game file",
    "Библиотеки": "Libraries",
    "Настройки логов": "Logging settings",
    "Установщик": "Installer",

    // Errors from the launcher, whole or as one link of a "cause: detail" chain
    "функция ещё не готова": "this feature isn't ready yet",
    "запуск через Minecraft Launcher": "launching through Minecraft Launcher",
    "сборка ещё устанавливается": "the instance is still being installed",
    "сборка не найдена": "instance not found",
    "эта сборка уже запущена": "this instance is already running",
    "сначала закройте игру": "close the game first",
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
    [/^Открываю «(.+)» в Minecraft Launcher$/, "Opening “$1” in Minecraft Launcher"],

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

    // Errors that carry names; the chain rule at the end splits the rest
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
    [/^не удалось разобрать ответ (.+)$/, "couldn't read the answer from $1"],
    [/^файл версии (.+) не найден или повреждён$/, "the version file $1 is missing or damaged"],
    [/^версия (.+) не найдена$/, "version $1 not found"],
    [/^у версии (.+) нет файла игры$/, "version $1 has no game file"],
    [/^не хватает библиотеки (.+) — переустановите сборку$/, "library $1 is missing — reinstall the instance"],
    [/^для Minecraft (.+) нет версий (.+)$/, "there are no $2 versions for Minecraft $1"],
    [/^нет контрольной суммы для (.+)$/, "no checksum for $1"],
    [/^в установщике нет (.+)$/, "the installer has no $1"],
    [/^неизвестный загрузчик (.+)$/, "unknown loader $1"],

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

  function tr(text) {
    if (lang === "ru" || text == null) return text;
    const s = String(text);
    if (Object.prototype.hasOwnProperty.call(DICT, s)) return DICT[s];
    if (!CYRILLIC.test(s)) return s;
    for (const [re, to] of RULES) {
      if (re.test(s)) return s.replace(re, to);
    }
    return s;
  }

  function setLang(next) {
    next = next === "en" ? "en" : "ru";
    const changed = next !== lang;
    lang = next;
    document.documentElement.lang = lang;
    localStorage.setItem("tavro-lang", lang);
    return changed;
  }

  return { tr, getLang: () => lang, setLang };
})();
