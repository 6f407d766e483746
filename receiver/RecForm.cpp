#include "receiver/RecForm.h"
#include "receiver/forms/FormPlacement.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SerialPort.h"
#include "platform/StartFailure.h"
#include "receiver/ConversionRun.h"
#include "receiver/ReceiveCycle.h"
#include "receiver/common/BridgeLink.h"
#include "receiver/common/ResStr.h"
#include "receiver/forms/InfoForm.h"
#include "receiver/forms/KonfigForm.h"
#include "receiver/forms/KonvertForm.h"
#include "receiver/forms/OptionsForm.h"
#include "receiver/link/BridgeClient.h"
#include "receiver/settings/CommandLine.h"
#include "receiver/settings/PathVariables.h"
#include "receiver/settings/SettingsLoad.h"
#include "receiver/storing/StaleScratchFiles.h"
#include "receiver/storing/UsedNumbers.h"
#include "ui_RecForm.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

namespace paths = platform::paths;

namespace {

std::string Ansi(int id) {
    return platform::QStringToAnsi(ResStr(id));
}

// The text changes at once; it is painted with the next pass of the event loop, which every wait
// of the cycle makes at least every 10 ms, instead of synchronously for every block.
void SetShownText(QLabel* label, const QString& text) {
    label->setText(text);
    label->update();
}

} // namespace

StartupInfo StartupInfo::FromProcess(int argc, char** argv) {
    StartupInfo info;
    auto held = [&info](const std::optional<std::string>& ansi, const QString& given) {
        if (!ansi && !info.unheld)
            info.unheld = given;
        return ansi.value_or(std::string());
    };
    info.programDir =
        held(paths::ProgramDir(),
             QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path());
    info.currentDir = held(paths::CurrentDir(), QDir::currentPath());
    for (int i = 1; i < argc; ++i)
        info.params.push_back(held(paths::ToAnsi(argv[i]), QFile::decodeName(argv[i])));
    return info;
}

TRecForm::TRecForm(StartupInfo startup, std::unique_ptr<platform::SerialPort> port, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TRecForm>()), startup_(std::move(startup)),
      pump_(std::make_unique<platform::QtEventPump>()),
      port_(port ? std::move(port) : platform::MakeQtSerialPort(startup_.programDir)) {
    Q_INIT_RESOURCE(resources);
    ui_->setupUi(this);
    // The same name on the submenu's own action, so the menu can be driven by name like the rest.
    ui_->Konvertierung1->menuAction()->setObjectName("Konvertierung1");
    // Locked like Optionen until "/C" unlocks it.
    ui_->Konvertierung1->menuAction()->setEnabled(false);
    // The conversion modes are radio items: checking one clears the others, and the settings
    // load may leave all three unchecked. A click on the checked item unchecks it here, so that
    // its handler can tell such a click and check it again.
    auto* modes = new QActionGroup(this);
    modes->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* mode :
         {ui_->keine1, ui_->automatischHarnveld1, ui_->automatischbenutzerdefiniert1})
        modes->addAction(mode);

    // Silver behind the controls only: on the menu bar it would hide the greyed-out items.
    QPalette silver = ui_->centralwidget->palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    ui_->centralwidget->setPalette(silver);
    ui_->centralwidget->setAutoFillBackground(true);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ui_->centralwidget->setFixedSize(404, 291);
    // The status line and the counter change with every block. Opaque, they are repainted alone,
    // not with the group box around them, whose style looks a picture and its file time up on
    // every paint.
    for (QLabel* label : {ui_->State, ui_->Counter}) {
        label->setAutoFillBackground(true);
    }
    setFixedSize(404, 291 + ui_->MainMenu1->sizeHint().height());

    connect(ui_->Schliessen, &QAction::triggered, this, &TRecForm::SchliessenClick);
    connect(ui_->Info, &QAction::triggered, this, &TRecForm::InfoClick);
    connect(ui_->Optionen, &QAction::triggered, this, &TRecForm::OptionenClick);
    connect(ui_->keine1, &QAction::triggered, this, &TRecForm::keine1Click);
    connect(ui_->automatischHarnveld1, &QAction::triggered, this,
            &TRecForm::automatischHarnveld1Click);
    connect(ui_->automatischbenutzerdefiniert1, &QAction::triggered, this,
            &TRecForm::automatischbenutzerdefiniert1Click);
    connect(ui_->manuell1, &QAction::triggered, this, &TRecForm::manuell1Click);
    connect(ui_->Zuordnung1, &QAction::triggered, this, &TRecForm::Zuordnung1Click);
    connect(ui_->Konfiguration1, &QAction::triggered, this, &TRecForm::Konfiguration1Click);

    ctx_.params = startup_.params;
    ctx_.view = this;
    ctx_.pump = pump_.get();
    ctx_.port = port_.get();
    bridge_ = std::make_unique<BridgeClient>(ctx_);
    ctx_.bridge = bridge_.get();
    bridge_->FormCreate();
}

TRecForm::~TRecForm() = default;

void TRecForm::FormShow() {
    ReceiverDirs& dirs = ctx_.dirs;
    CycleState& state = ctx_.state;
    const std::vector<std::string>& params = ctx_.params;

    if (HasOption(params, "/C")) {
        SetMenuEnabled(MenuItem::Optionen, true);
        SetMenuEnabled(MenuItem::Konvertierung1, true);
    }
    if (HasOption(params, "/S"))
        setWindowState(windowState() | Qt::WindowMinimized);

    dirs.StartDir = startup_.currentDir;
    if (dirs.StartDir.empty() || dirs.StartDir.back() != '/')
        dirs.StartDir += '/';
    dirs.DataDir = dirs.StartDir + Ansi(65292) + "/";
    dirs.ConvertDir = dirs.StartDir + Ansi(65293) + "/";
    dirs.PresetDir = dirs.StartDir + Ansi(65294) + "/";

    dirs.ProgramDir = startup_.programDir;
    if (dirs.ProgramDir.size() > 1 && dirs.ProgramDir.back() == '/')
        dirs.ProgramDir.pop_back();

    const std::string bootstrapPath = dirs.ProgramDir + "/QUORRIN.INI";
    const platform::IniFile bootstrap(bootstrapPath);
    const std::string activeIni =
        ExpandPathVariables(bootstrap.ReadString("Quorrin", "activeINI", bootstrapPath));
    dirs.UiLanguage = bootstrap.ReadString("Quorrin", "Language", "DE");
    dirs.SettingsPath = SelectSettingsPath(dirs.ProgramDir, activeIni, params);

    // The external converter's handshake starts empty in every run.
    platform::IniFile(dirs.SettingsPath).EraseSection("Konvert");

    ctx_.settings.ComAddress = "COM1";
    state.ModemInitialised = false;
    LoadSettings(ctx_);
    // The program was ended while a box of the load was open.
    if (state.Closing)
        return;
    CollectUsedNumbers(ctx_);
    // A run killed while it stored leaves scratch files of half its data behind.
    RemoveStaleScratchFilesAtStart(ctx_);

    state.DeviceKindCode = "  ";
    state.FirstIdle = true;
    state.Closing = false;
    state.StopRequest = false;
    QTimer::singleShot(0, this, &TRecForm::Idle);
}

void TRecForm::Idle() {
    if (!isVisible() || !ctx_.state.FirstIdle)
        return;
    ctx_.state.FirstIdle = false;
    inIdle_ = true;
    try {
        RunFirstIdle();
    } catch (const std::exception& error) {
        // The cycle is gone: show why, and end the program cleanly instead of idling without it.
        platform::ShowException(error);
        if (!ctx_.state.Closing)
            CloseMainWindow();
    }
    inIdle_ = false;
    if (ctx_.state.Closing)
        emit Finished();
}

void TRecForm::RunFirstIdle() {
    const std::string& settingsPath = ctx_.dirs.SettingsPath;
    if (!CommandLineValid(ctx_.params)) {
        // "/?" asks for the syntax; any other parameters that bring it make the start fail.
        const std::vector<std::string>& params = ctx_.params;
        startFailed_ = params.size() > 2 || params.front() != "/?";
        if (startFailed_)
            platform::WriteToStderr(ResStr(65306));
        platform::MessageDlg(ResStr(65306), platform::MsgKind::Information);
        CloseMainWindow();
        return;
    }
    // A missing bootstrap file is no error: the program then runs with every default.
    if (const std::optional<QString> problem = SettingsFileProblem(settingsPath)) {
        startFailed_ = true;
        platform::StartFailureBox(*problem, platform::MsgKind::Error);
        CloseMainWindow();
        return;
    }
    if (ctx_.state.PortFailed)
        platform::MessageDlg(ctx_.state.PortErrorText, platform::MsgKind::Error);
    if (ctx_.state.Closing)
        return;
    ReceiveCycle(ctx_);
}

void TRecForm::FormClose() {
    CycleState& state = ctx_.state;
    if (state.Closing)
        return;
    ctx_.port->Close();
    if (!ctx_.settings.LogPath.empty() && ctx_.log.IsOpen()) {
        ctx_.log.WriteEndLine();
        ctx_.log.Close();
    }
    state.Closing = true;
    CloseBridge(ctx_);
}

void TRecForm::SchliessenClick() {
    CloseMainWindow();
}

void TRecForm::InfoClick() {
    if (infoForm_ != nullptr)
        infoForm_->exec();
}

void TRecForm::OptionenClick() {
    if (!ctx_.settings.LogPath.empty())
        ctx_.log.Close();
    ctx_.state.StopRequest = true;
    port_->Close();
    CloseBridge(ctx_);
    if (optionsForm_ != nullptr)
        optionsForm_->exec();
}

void TRecForm::keine1Click(bool checked) {
    ConversionRun(ctx_).ModeItemClick(MenuItem::keine1, !checked);
}

void TRecForm::automatischHarnveld1Click(bool checked) {
    ConversionRun(ctx_).ModeItemClick(MenuItem::automatischHarnveld1, !checked);
}

void TRecForm::automatischbenutzerdefiniert1Click(bool checked) {
    ConversionRun(ctx_).ModeItemClick(MenuItem::automatischbenutzerdefiniert1, !checked);
}

void TRecForm::manuell1Click() {
    ConversionRun(ctx_).ManualConversion(this);
}

void TRecForm::Zuordnung1Click() {
    if (konvertForm_ != nullptr)
        konvertForm_->exec();
}

void TRecForm::Konfiguration1Click() {
    if (konfigForm_ != nullptr)
        konfigForm_->exec();
}

void TRecForm::SetState(const QString& text) {
    SetShownText(ui_->State, text);
}

QString TRecForm::State() const {
    return ui_->State->text();
}

void TRecForm::SetCounter(const QString& text) {
    SetShownText(ui_->Counter, text);
}

void TRecForm::SetCounterVisible(bool visible) {
    ui_->Counter->setVisible(visible);
}

void TRecForm::SetIntface(const QString& text) {
    SetShownText(ui_->Intface, text);
}

void TRecForm::SetHandshakeLabel(const QString& text) {
    SetShownText(ui_->HandshakeLabel, text);
}

void TRecForm::SetReceivePathLabel(const QString& text, const QString& hint) {
    ui_->Panel2->setToolTip(hint);
    SetShownText(ui_->RPLabel, text);
}

void TRecForm::SetLogLabel(const QString& text, const QString& hint) {
    ui_->Panel1->setToolTip(hint);
    SetShownText(ui_->RLLabel, text);
}

void TRecForm::SetVersion(const QString& text) {
    SetShownText(ui_->Version, text);
}

void TRecForm::SetCaption(const QString& text) {
    caption_ = text;
    setWindowTitle(text);
}

QAction* TRecForm::MenuAction(MenuItem item) const {
    switch (item) {
    case MenuItem::Schliessen:
        return ui_->Schliessen;
    case MenuItem::Optionen:
        return ui_->Optionen;
    case MenuItem::Konvertierung1:
        return ui_->Konvertierung1->menuAction();
    case MenuItem::keine1:
        return ui_->keine1;
    case MenuItem::automatischHarnveld1:
        return ui_->automatischHarnveld1;
    case MenuItem::automatischbenutzerdefiniert1:
        return ui_->automatischbenutzerdefiniert1;
    case MenuItem::manuell1:
        return ui_->manuell1;
    case MenuItem::Konfiguration1:
        return ui_->Konfiguration1;
    case MenuItem::Zuordnung1:
        return ui_->Zuordnung1;
    case MenuItem::Info:
        return ui_->Info;
    }
    return nullptr;
}

void TRecForm::SetMenuEnabled(MenuItem item, bool enabled) {
    MenuAction(item)->setEnabled(enabled);
}

bool TRecForm::MenuEnabled(MenuItem item) const {
    return MenuAction(item)->isEnabled();
}

void TRecForm::SetMenuChecked(MenuItem item, bool checked) {
    MenuAction(item)->setChecked(checked);
}

bool TRecForm::MenuChecked(MenuItem item) const {
    return MenuAction(item)->isChecked();
}

void TRecForm::CloseMainWindow() {
    close();
}

void TRecForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    CenterOnScreen(*this);
    FormShow();
}

void TRecForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    // Outside the first idle call nothing else runs that could end the program.
    if (!inIdle_)
        emit Finished();
}

void TRecForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
        // The caption the settings load gave the window outlives a change of language.
        if (!caption_.isEmpty())
            setWindowTitle(caption_);
    }
    QMainWindow::changeEvent(event);
}
