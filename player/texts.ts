// Interface texts of the player in ten languages, and their lookup.
import { pickText } from '../course/model';

export type TextTable = Record<string, string>;

export const UI_BASE: Record<string, TextTable> = {
  en: {
    journey: 'Journey', journeyFinished: 'Finished', nextTeaser: 'Next step', restart: 'Start over',
    restartConfirm: 'Erase your progress and start this course over?', language: 'Language',
    remainingValue: '{remaining}% to go', finishedValue: 'Course finished', welcomeKicker: 'Interactive path',
    welcomeStart: 'Start',
    welcomeLead: 'Move forward one step at a time, at your own pace. Your progress is kept in this browser.',
    sectionLabel: 'Section {number}', stepLabel: 'Step {number}', completeStep: 'Next', stepDone: 'Step completed',
    reviewing: 'Reviewing', backToCurrent: 'Back to the current step', backToSummary: 'Back to the summary',
    finishTitle: 'Course finished!', finishLead: 'You reached the end of the path. Revisit any step from the journey above.',
    statSteps: 'Steps', statQuiz: 'Correct answers', statGrade: 'Grade', quizHint: 'Pick one option per question.',
    quizCorrect: 'Correct', quizWrong: 'Not quite', formPlaceholder: 'Write your answer', selectPlaceholder: 'Choose an option',
    fieldRequired: 'required', wordCount: '{count} words', wordsMin: 'at least {min}', wordsMax: 'at most {max}',
    boolYes: 'Yes', boolNo: 'No', generating: 'Preparing your content', failed: 'Something went wrong. Please try again.',
    retry: 'Try again',
    aiUnavailable: '⚠️ This step is written by artificial intelligence, which this copy of the course cannot reach. Go on to the next step.',
    copy: 'Copy', copied: 'Copied', cancel: 'Cancel',
  },
  pt: {
    journey: 'Percurso', journeyFinished: 'Concluído', nextTeaser: 'Próxima etapa', restart: 'Recomeçar',
    restartConfirm: 'Apagar o seu progresso e recomeçar este curso?', language: 'Idioma',
    remainingValue: 'faltam {remaining}%', finishedValue: 'Curso concluído', welcomeKicker: 'Percurso interativo',
    welcomeStart: 'Começar',
    welcomeLead: 'Avance uma etapa de cada vez, no seu ritmo. O seu progresso fica guardado neste navegador.',
    sectionLabel: 'Secção {number}', stepLabel: 'Etapa {number}', completeStep: 'Seguinte', stepDone: 'Etapa concluída',
    reviewing: 'A rever', backToCurrent: 'Voltar à etapa atual', backToSummary: 'Voltar ao resumo',
    finishTitle: 'Curso concluído!', finishLead: 'Chegou ao fim do percurso. Reveja qualquer etapa no percurso acima.',
    statSteps: 'Etapas', statQuiz: 'Respostas certas', statGrade: 'Nota', quizHint: 'Escolha uma opção por pergunta.',
    quizCorrect: 'Certo', quizWrong: 'Não exatamente', formPlaceholder: 'Escreva a sua resposta', selectPlaceholder: 'Escolha uma opção',
    fieldRequired: 'obrigatório', wordCount: '{count} palavras', wordsMin: 'pelo menos {min}', wordsMax: 'no máximo {max}',
    boolYes: 'Sim', boolNo: 'Não', generating: 'A preparar o seu conteúdo', failed: 'Algo correu mal. Tente novamente.',
    retry: 'Tentar novamente',
    aiUnavailable: '⚠️ Esta etapa é escrita por inteligência artificial, que esta cópia do curso não consegue alcançar. Avance para a etapa seguinte.',
    copy: 'Copiar', copied: 'Copiado', cancel: 'Cancelar',
  },
  es: {
    journey: 'Recorrido', journeyFinished: 'Terminado', nextTeaser: 'Siguiente paso', restart: 'Empezar de nuevo',
    restartConfirm: '¿Borrar tu progreso y empezar este curso de nuevo?', language: 'Idioma',
    remainingValue: 'falta un {remaining}%', finishedValue: 'Curso terminado', welcomeKicker: 'Recorrido interactivo',
    welcomeStart: 'Empezar',
    welcomeLead: 'Avanza paso a paso, a tu ritmo. Tu progreso se guarda en este navegador.',
    sectionLabel: 'Sección {number}', stepLabel: 'Paso {number}', completeStep: 'Siguiente', stepDone: 'Paso completado',
    reviewing: 'Revisando', backToCurrent: 'Volver al paso actual', backToSummary: 'Volver al resumen',
    finishTitle: '¡Curso terminado!', finishLead: 'Llegaste al final del recorrido. Vuelve a cualquier paso desde el recorrido de arriba.',
    statSteps: 'Pasos', statQuiz: 'Respuestas correctas', statGrade: 'Nota', quizHint: 'Elige una opción por pregunta.',
    quizCorrect: 'Correcto', quizWrong: 'No del todo', formPlaceholder: 'Escribe tu respuesta', selectPlaceholder: 'Elige una opción',
    fieldRequired: 'obligatorio', wordCount: '{count} palabras', wordsMin: 'al menos {min}', wordsMax: 'como máximo {max}',
    boolYes: 'Sí', boolNo: 'No', generating: 'Preparando tu contenido', failed: 'Algo salió mal. Inténtalo de nuevo.',
    retry: 'Reintentar',
    aiUnavailable: '⚠️ Este paso lo escribe una inteligencia artificial que esta copia del curso no puede alcanzar. Continúa con el siguiente paso.',
    copy: 'Copiar', copied: 'Copiado', cancel: 'Cancelar',
  },
  fr: {
    journey: 'Parcours', journeyFinished: 'Terminé', nextTeaser: 'Étape suivante', restart: 'Recommencer',
    restartConfirm: 'Effacer votre progression et recommencer ce cours ?', language: 'Langue',
    remainingValue: 'encore {remaining} %', finishedValue: 'Cours terminé', welcomeKicker: 'Parcours interactif',
    welcomeStart: 'Commencer',
    welcomeLead: 'Avancez une étape à la fois, à votre rythme. Votre progression est conservée dans ce navigateur.',
    sectionLabel: 'Section {number}', stepLabel: 'Étape {number}', completeStep: 'Suivant', stepDone: 'Étape terminée',
    reviewing: 'Relecture', backToCurrent: 'Revenir à l’étape en cours', backToSummary: 'Revenir au bilan',
    finishTitle: 'Cours terminé !', finishLead: 'Vous êtes arrivé au bout du parcours. Revoyez n’importe quelle étape depuis le parcours ci-dessus.',
    statSteps: 'Étapes', statQuiz: 'Bonnes réponses', statGrade: 'Note', quizHint: 'Choisissez une option par question.',
    quizCorrect: 'Correct', quizWrong: 'Pas tout à fait', formPlaceholder: 'Écrivez votre réponse', selectPlaceholder: 'Choisissez une option',
    fieldRequired: 'obligatoire', wordCount: '{count} mots', wordsMin: 'au moins {min}', wordsMax: 'au plus {max}',
    boolYes: 'Oui', boolNo: 'Non', generating: 'Préparation de votre contenu', failed: 'Un problème est survenu. Veuillez réessayer.',
    retry: 'Réessayer',
    aiUnavailable: '⚠️ Cette étape est écrite par une intelligence artificielle que cette copie du cours ne peut pas joindre. Passez à l’étape suivante.',
    copy: 'Copier', copied: 'Copié', cancel: 'Annuler',
  },
  de: {
    journey: 'Weg', journeyFinished: 'Abgeschlossen', nextTeaser: 'Nächster Schritt', restart: 'Neu beginnen',
    restartConfirm: 'Fortschritt löschen und diesen Kurs neu beginnen?', language: 'Sprache',
    remainingValue: 'noch {remaining} %', finishedValue: 'Kurs abgeschlossen', welcomeKicker: 'Interaktiver Weg',
    welcomeStart: 'Los geht’s',
    welcomeLead: 'Gehen Sie Schritt für Schritt in Ihrem eigenen Tempo vor. Ihr Fortschritt wird in diesem Browser gespeichert.',
    sectionLabel: 'Abschnitt {number}', stepLabel: 'Schritt {number}', completeStep: 'Weiter', stepDone: 'Schritt abgeschlossen',
    reviewing: 'Rückblick', backToCurrent: 'Zurück zum aktuellen Schritt', backToSummary: 'Zurück zur Übersicht',
    finishTitle: 'Kurs abgeschlossen!', finishLead: 'Sie haben das Ende des Weges erreicht. Jeder Schritt lässt sich oben im Weg erneut ansehen.',
    statSteps: 'Schritte', statQuiz: 'Richtige Antworten', statGrade: 'Note', quizHint: 'Wählen Sie pro Frage eine Option.',
    quizCorrect: 'Richtig', quizWrong: 'Nicht ganz', formPlaceholder: 'Ihre Antwort', selectPlaceholder: 'Option wählen',
    fieldRequired: 'Pflichtfeld', wordCount: '{count} Wörter', wordsMin: 'mindestens {min}', wordsMax: 'höchstens {max}',
    boolYes: 'Ja', boolNo: 'Nein', generating: 'Ihr Inhalt wird vorbereitet', failed: 'Etwas ist schiefgelaufen. Bitte erneut versuchen.',
    retry: 'Erneut versuchen',
    aiUnavailable: '⚠️ Dieser Schritt wird von künstlicher Intelligenz geschrieben, die diese Kopie des Kurses nicht erreichen kann. Gehen Sie zum nächsten Schritt.',
    copy: 'Kopieren', copied: 'Kopiert', cancel: 'Abbrechen',
  },
  it: {
    journey: 'Percorso', journeyFinished: 'Completato', nextTeaser: 'Passo successivo', restart: 'Ricomincia',
    restartConfirm: 'Cancellare i tuoi progressi e ricominciare questo corso?', language: 'Lingua',
    remainingValue: 'manca il {remaining}%', finishedValue: 'Corso completato', welcomeKicker: 'Percorso interattivo',
    welcomeStart: 'Inizia',
    welcomeLead: 'Avanza un passo alla volta, al tuo ritmo. I tuoi progressi restano salvati in questo browser.',
    sectionLabel: 'Sezione {number}', stepLabel: 'Passo {number}', completeStep: 'Avanti', stepDone: 'Passo completato',
    reviewing: 'In revisione', backToCurrent: 'Torna al passo attuale', backToSummary: 'Torna al riepilogo',
    finishTitle: 'Corso completato!', finishLead: 'Sei arrivato alla fine del percorso. Rivedi qualsiasi passo dal percorso qui sopra.',
    statSteps: 'Passi', statQuiz: 'Risposte corrette', statGrade: 'Voto', quizHint: 'Scegli un’opzione per domanda.',
    quizCorrect: 'Corretto', quizWrong: 'Non proprio', formPlaceholder: 'Scrivi la tua risposta', selectPlaceholder: 'Scegli un’opzione',
    fieldRequired: 'obbligatorio', wordCount: '{count} parole', wordsMin: 'almeno {min}', wordsMax: 'al massimo {max}',
    boolYes: 'Sì', boolNo: 'No', generating: 'Preparazione del contenuto', failed: 'Qualcosa è andato storto. Riprova.',
    retry: 'Riprova',
    aiUnavailable: '⚠️ Questo passo è scritto da un’intelligenza artificiale che questa copia del corso non riesce a raggiungere. Prosegui al passo successivo.',
    copy: 'Copia', copied: 'Copiato', cancel: 'Annulla',
  },
  ru: {
    journey: 'Маршрут', journeyFinished: 'Завершено', nextTeaser: 'Следующий шаг', restart: 'Начать заново',
    restartConfirm: 'Стереть прогресс и начать этот курс заново?', language: 'Язык',
    remainingValue: 'осталось {remaining}%', finishedValue: 'Курс завершён', welcomeKicker: 'Интерактивный маршрут',
    welcomeStart: 'Начать',
    welcomeLead: 'Двигайтесь шаг за шагом в своём темпе. Ваш прогресс сохраняется в этом браузере.',
    sectionLabel: 'Раздел {number}', stepLabel: 'Шаг {number}', completeStep: 'Далее', stepDone: 'Шаг пройден',
    reviewing: 'Просмотр', backToCurrent: 'К текущему шагу', backToSummary: 'К итогам',
    finishTitle: 'Курс завершён!', finishLead: 'Вы дошли до конца маршрута. Любой шаг можно открыть снова в маршруте выше.',
    statSteps: 'Шаги', statQuiz: 'Верные ответы', statGrade: 'Оценка', quizHint: 'Выберите один вариант в каждом вопросе.',
    quizCorrect: 'Верно', quizWrong: 'Не совсем', formPlaceholder: 'Напишите ответ', selectPlaceholder: 'Выберите вариант',
    fieldRequired: 'обязательно', wordCount: 'слов: {count}', wordsMin: 'не меньше {min}', wordsMax: 'не больше {max}',
    boolYes: 'Да', boolNo: 'Нет', generating: 'Готовим ваш материал', failed: 'Что-то пошло не так. Попробуйте ещё раз.',
    retry: 'Повторить',
    aiUnavailable: '⚠️ Этот шаг пишет искусственный интеллект, недоступный для этой копии курса. Переходите к следующему шагу.',
    copy: 'Копировать', copied: 'Скопировано', cancel: 'Отмена',
  },
  zh: {
    journey: '学习路径', journeyFinished: '已完成', nextTeaser: '下一步', restart: '重新开始',
    restartConfirm: '清除你的进度并重新开始本课程？', language: '语言',
    remainingValue: '还剩 {remaining}%', finishedValue: '课程已完成', welcomeKicker: '互动路径',
    welcomeStart: '开始',
    welcomeLead: '按自己的节奏一步一步前进。你的进度保存在此浏览器中。',
    sectionLabel: '第 {number} 部分', stepLabel: '第 {number} 步', completeStep: '下一步', stepDone: '已完成此步',
    reviewing: '正在回顾', backToCurrent: '返回当前步骤', backToSummary: '返回总结',
    finishTitle: '课程已完成！', finishLead: '你已到达路径终点。可从上方的路径重新查看任意步骤。',
    statSteps: '步骤', statQuiz: '答对题数', statGrade: '成绩', quizHint: '每个问题选择一个选项。',
    quizCorrect: '正确', quizWrong: '不太对', formPlaceholder: '写下你的回答', selectPlaceholder: '选择一个选项',
    fieldRequired: '必填', wordCount: '{count} 个词', wordsMin: '至少 {min}', wordsMax: '最多 {max}',
    boolYes: '是', boolNo: '否', generating: '正在准备你的内容', failed: '出了点问题，请重试。',
    retry: '重试',
    aiUnavailable: '⚠️ 此步骤由人工智能撰写，而本课程副本无法连接到它。请继续下一步。',
    copy: '复制', copied: '已复制', cancel: '取消',
  },
  hi: {
    journey: 'यात्रा', journeyFinished: 'पूरा हुआ', nextTeaser: 'अगला चरण', restart: 'फिर से शुरू करें',
    restartConfirm: 'अपनी प्रगति मिटाकर यह पाठ्यक्रम फिर से शुरू करें?', language: 'भाषा',
    remainingValue: '{remaining}% बाकी', finishedValue: 'पाठ्यक्रम पूरा हुआ', welcomeKicker: 'इंटरैक्टिव पथ',
    welcomeStart: 'शुरू करें',
    welcomeLead: 'अपनी गति से एक-एक चरण आगे बढ़ें। आपकी प्रगति इसी ब्राउज़र में सहेजी जाती है।',
    sectionLabel: 'खंड {number}', stepLabel: 'चरण {number}', completeStep: 'आगे', stepDone: 'चरण पूरा हुआ',
    reviewing: 'समीक्षा', backToCurrent: 'वर्तमान चरण पर लौटें', backToSummary: 'सारांश पर लौटें',
    finishTitle: 'पाठ्यक्रम पूरा हुआ!', finishLead: 'आप पथ के अंत तक पहुँच गए। ऊपर की यात्रा से कोई भी चरण फिर देखें।',
    statSteps: 'चरण', statQuiz: 'सही उत्तर', statGrade: 'ग्रेड', quizHint: 'हर प्रश्न के लिए एक विकल्प चुनें।',
    quizCorrect: 'सही', quizWrong: 'पूरी तरह सही नहीं', formPlaceholder: 'अपना उत्तर लिखें', selectPlaceholder: 'एक विकल्प चुनें',
    fieldRequired: 'आवश्यक', wordCount: '{count} शब्द', wordsMin: 'कम से कम {min}', wordsMax: 'अधिकतम {max}',
    boolYes: 'हाँ', boolNo: 'नहीं', generating: 'आपकी सामग्री तैयार हो रही है', failed: 'कुछ गलत हो गया। कृपया फिर से प्रयास करें।',
    retry: 'फिर से प्रयास करें',
    aiUnavailable: '⚠️ यह चरण कृत्रिम बुद्धिमत्ता लिखती है, जिस तक पाठ्यक्रम की यह प्रति नहीं पहुँच सकती। अगले चरण पर जाएँ।',
    copy: 'कॉपी करें', copied: 'कॉपी हो गया', cancel: 'रद्द करें',
  },
  ar: {
    journey: 'المسار', journeyFinished: 'انتهى', nextTeaser: 'الخطوة التالية', restart: 'البدء من جديد',
    restartConfirm: 'هل تريد مسح تقدمك وبدء هذه الدورة من جديد؟', language: 'اللغة',
    remainingValue: 'متبقٍ {remaining}%', finishedValue: 'انتهت الدورة', welcomeKicker: 'مسار تفاعلي',
    welcomeStart: 'ابدأ',
    welcomeLead: 'تقدّم خطوة بخطوة وفق إيقاعك. يُحفظ تقدمك في هذا المتصفح.',
    sectionLabel: 'القسم {number}', stepLabel: 'الخطوة {number}', completeStep: 'التالي', stepDone: 'اكتملت الخطوة',
    reviewing: 'مراجعة', backToCurrent: 'العودة إلى الخطوة الحالية', backToSummary: 'العودة إلى الملخص',
    finishTitle: 'انتهت الدورة!', finishLead: 'وصلت إلى نهاية المسار. يمكنك مراجعة أي خطوة من المسار أعلاه.',
    statSteps: 'الخطوات', statQuiz: 'الإجابات الصحيحة', statGrade: 'الدرجة', quizHint: 'اختر خيارًا واحدًا لكل سؤال.',
    quizCorrect: 'صحيح', quizWrong: 'ليس تمامًا', formPlaceholder: 'اكتب إجابتك', selectPlaceholder: 'اختر خيارًا',
    fieldRequired: 'مطلوب', wordCount: '{count} كلمات', wordsMin: 'على الأقل {min}', wordsMax: 'على الأكثر {max}',
    boolYes: 'نعم', boolNo: 'لا', generating: 'جارٍ إعداد المحتوى', failed: 'حدث خطأ ما. يُرجى المحاولة مرة أخرى.',
    retry: 'حاول مرة أخرى',
    aiUnavailable: '⚠️ يكتب هذه الخطوة ذكاء اصطناعي لا تستطيع هذه النسخة من الدورة الوصول إليه. انتقل إلى الخطوة التالية.',
    copy: 'نسخ', copied: 'تم النسخ', cancel: 'إلغاء',
  },
};

// Judgement panel texts and node type labels, laid over the base tables.
export const UI_EXTRA: Record<string, TextTable> = {
  en: {
    judgePreview: 'This step is invisible to the student. Answer as the AI would, to try this path.',
    judgeConfidence: 'Confidence', judgeValue: 'Value', judgeExport: 'Download the request', judgeExportDone: 'Downloaded',
    judgeExportHint: 'The state and the questions of this step, as the API receives them. Paste them into the playground to see how the AI would answer:',
    judging: 'Deciding the next step',
    'type.static-md': 'Reading', 'type.static-html': 'Content', 'type.dynamic-md': 'Made for you', 'type.dynamic-html': 'Made for you',
    'type.quiz': 'Quiz', 'type.form': 'Form', 'type.bool': 'Choice', 'type.choice': 'Decision', 'type.score': 'Measure', 'type.noul': 'Check',
  },
  pt: {
    judgePreview: 'Esta etapa é invisível para o aluno. Responda como a IA responderia, para experimentar este caminho.',
    judgeConfidence: 'Confiança', judgeValue: 'Valor', judgeExport: 'Descarregar o pedido', judgeExportDone: 'Descarregado',
    judgeExportHint: 'O estado e as perguntas desta etapa, tal como a API os recebe. Cole-os no playground para ver como a IA responderia:',
    judging: 'A decidir a próxima etapa',
    'type.static-md': 'Leitura', 'type.static-html': 'Conteúdo', 'type.dynamic-md': 'Feito para si', 'type.dynamic-html': 'Feito para si',
    'type.quiz': 'Quiz', 'type.form': 'Formulário', 'type.bool': 'Escolha', 'type.choice': 'Decisão', 'type.score': 'Medida', 'type.noul': 'Verificação',
  },
  es: {
    judgePreview: 'Este paso es invisible para el estudiante. Responde como lo haría la IA, para probar este camino.',
    judgeConfidence: 'Confianza', judgeValue: 'Valor', judgeExport: 'Descargar la solicitud', judgeExportDone: 'Descargado',
    judgeExportHint: 'El estado y las preguntas de este paso, tal como los recibe la API. Pégalos en el playground para ver cómo respondería la IA:',
    judging: 'Decidiendo el siguiente paso',
    'type.static-md': 'Lectura', 'type.static-html': 'Contenido', 'type.dynamic-md': 'Hecho para ti', 'type.dynamic-html': 'Hecho para ti',
    'type.quiz': 'Cuestionario', 'type.form': 'Formulario', 'type.bool': 'Elección', 'type.choice': 'Decisión', 'type.score': 'Medida', 'type.noul': 'Comprobación',
  },
  fr: {
    judgePreview: 'Cette étape est invisible pour l’élève. Répondez comme le ferait l’IA, pour essayer ce chemin.',
    judgeConfidence: 'Confiance', judgeValue: 'Valeur', judgeExport: 'Télécharger la requête', judgeExportDone: 'Téléchargé',
    judgeExportHint: 'L’état et les questions de cette étape, tels que l’API les reçoit. Collez-les dans le playground pour voir comment l’IA répondrait :',
    judging: 'Choix de l’étape suivante',
    'type.static-md': 'Lecture', 'type.static-html': 'Contenu', 'type.dynamic-md': 'Fait pour vous', 'type.dynamic-html': 'Fait pour vous',
    'type.quiz': 'Quiz', 'type.form': 'Formulaire', 'type.bool': 'Choix', 'type.choice': 'Décision', 'type.score': 'Mesure', 'type.noul': 'Vérification',
  },
  de: {
    judgePreview: 'Dieser Schritt ist für Lernende unsichtbar. Antworten Sie so, wie die KI es täte, um diesen Weg zu testen.',
    judgeConfidence: 'Sicherheit', judgeValue: 'Wert', judgeExport: 'Anfrage herunterladen', judgeExportDone: 'Heruntergeladen',
    judgeExportHint: 'Zustand und Fragen dieses Schritts, so wie die API sie erhält. Fügen Sie sie im Playground ein, um zu sehen, wie die KI antworten würde:',
    judging: 'Der nächste Schritt wird bestimmt',
    'type.static-md': 'Lesen', 'type.static-html': 'Inhalt', 'type.dynamic-md': 'Für Sie erstellt', 'type.dynamic-html': 'Für Sie erstellt',
    'type.quiz': 'Quiz', 'type.form': 'Formular', 'type.bool': 'Auswahl', 'type.choice': 'Entscheidung', 'type.score': 'Bewertung', 'type.noul': 'Prüfung',
  },
  it: {
    judgePreview: 'Questo passo è invisibile allo studente. Rispondi come farebbe l’IA, per provare questo percorso.',
    judgeConfidence: 'Fiducia', judgeValue: 'Valore', judgeExport: 'Scarica la richiesta', judgeExportDone: 'Scaricato',
    judgeExportHint: 'Lo stato e le domande di questo passo, come li riceve l’API. Incollali nel playground per vedere come risponderebbe l’IA:',
    judging: 'Scelta del passo successivo',
    'type.static-md': 'Lettura', 'type.static-html': 'Contenuto', 'type.dynamic-md': 'Fatto per te', 'type.dynamic-html': 'Fatto per te',
    'type.quiz': 'Quiz', 'type.form': 'Modulo', 'type.bool': 'Scelta', 'type.choice': 'Decisione', 'type.score': 'Misura', 'type.noul': 'Verifica',
  },
  ru: {
    judgePreview: 'Этот шаг не виден учащемуся. Ответьте так, как ответил бы ИИ, чтобы проверить этот путь.',
    judgeConfidence: 'Уверенность', judgeValue: 'Значение', judgeExport: 'Скачать запрос', judgeExportDone: 'Скачано',
    judgeExportHint: 'Состояние и вопросы этого шага в том виде, в каком их получает API. Вставьте их в песочницу, чтобы увидеть ответ ИИ:',
    judging: 'Выбираем следующий шаг',
    'type.static-md': 'Чтение', 'type.static-html': 'Материал', 'type.dynamic-md': 'Создано для вас', 'type.dynamic-html': 'Создано для вас',
    'type.quiz': 'Тест', 'type.form': 'Форма', 'type.bool': 'Выбор', 'type.choice': 'Решение', 'type.score': 'Оценка', 'type.noul': 'Проверка',
  },
  zh: {
    judgePreview: '学生看不到此步骤。请像 AI 那样作答，以试走这条路径。',
    judgeConfidence: '置信度', judgeValue: '数值', judgeExport: '下载请求', judgeExportDone: '已下载',
    judgeExportHint: '此步骤的状态和问题，与 API 收到的一致。将其粘贴到 playground 中，看看 AI 会如何回答：',
    judging: '正在决定下一步',
    'type.static-md': '阅读', 'type.static-html': '内容', 'type.dynamic-md': '为你定制', 'type.dynamic-html': '为你定制',
    'type.quiz': '测验', 'type.form': '表单', 'type.bool': '选择', 'type.choice': '决定', 'type.score': '评估', 'type.noul': '检查',
  },
  hi: {
    judgePreview: 'यह चरण विद्यार्थी को दिखाई नहीं देता। इस पथ को आज़माने के लिए वैसे उत्तर दें जैसे AI देता।',
    judgeConfidence: 'विश्वास', judgeValue: 'मान', judgeExport: 'अनुरोध डाउनलोड करें', judgeExportDone: 'डाउनलोड हो गया',
    judgeExportHint: 'इस चरण की स्थिति और प्रश्न, जैसे API उन्हें प्राप्त करता है। AI कैसे उत्तर देगा, यह देखने के लिए इन्हें प्लेग्राउंड में चिपकाएँ:',
    judging: 'अगला चरण तय हो रहा है',
    'type.static-md': 'पठन', 'type.static-html': 'सामग्री', 'type.dynamic-md': 'आपके लिए बना', 'type.dynamic-html': 'आपके लिए बना',
    'type.quiz': 'प्रश्नोत्तरी', 'type.form': 'फ़ॉर्म', 'type.bool': 'चयन', 'type.choice': 'निर्णय', 'type.score': 'माप', 'type.noul': 'जाँच',
  },
  ar: {
    judgePreview: 'هذه الخطوة غير مرئية للمتعلم. أجب كما سيجيب الذكاء الاصطناعي لتجربة هذا المسار.',
    judgeConfidence: 'الثقة', judgeValue: 'القيمة', judgeExport: 'تنزيل الطلب', judgeExportDone: 'تم التنزيل',
    judgeExportHint: 'حالة هذه الخطوة وأسئلتها كما تستقبلها واجهة API. الصقها في ساحة التجربة لترى كيف سيجيب الذكاء الاصطناعي:',
    judging: 'جارٍ تحديد الخطوة التالية',
    'type.static-md': 'قراءة', 'type.static-html': 'محتوى', 'type.dynamic-md': 'مُعدّ لك', 'type.dynamic-html': 'مُعدّ لك',
    'type.quiz': 'اختبار', 'type.form': 'نموذج', 'type.bool': 'اختيار', 'type.choice': 'قرار', 'type.score': 'قياس', 'type.noul': 'تحقق',
  },
};

export const UI_TEXTS: Record<string, TextTable> = Object.fromEntries(
  Object.keys(UI_BASE).map((lang) => [lang, { ...UI_BASE[lang], ...(UI_EXTRA[lang] ?? {}) }]),
);

const RTL = ['ar', 'he', 'fa', 'ur'];

function baseOf(code: string): string {
  return code.split('-')[0];
}

export class Texts {
  readonly lang: string;
  readonly dir: 'rtl' | 'ltr';
  private readonly table: TextTable;

  constructor(lang: string) {
    this.lang = typeof lang === 'string' ? lang : 'en';
    const base = baseOf(this.lang).toLowerCase();
    this.table = UI_TEXTS[this.lang] ?? UI_TEXTS[base] ?? UI_TEXTS.en;
    this.dir = RTL.includes(base) ? 'rtl' : 'ltr';
  }

  get(key: string, params?: Record<string, unknown>): string {
    const raw = this.table[key] ?? UI_TEXTS.en[key] ?? key;
    if (!params) return raw;
    return raw.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
      Object.prototype.hasOwnProperty.call(params, name) ? Texts.escape(params[name]) : whole,
    );
  }

  typeLabel(type: string): string {
    return this.get('type.' + type);
  }

  static escape(value: unknown): string {
    if (value === undefined || value === null) return '';
    return String(value)
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;');
  }

  static localize(list: unknown, lang: string): string {
    if (typeof list === 'string') return list;
    if (!Array.isArray(list) || list.length === 0) return '';
    return pickText(list as never, lang);
  }
}
