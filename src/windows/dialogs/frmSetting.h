// The MP3 engine settings window: the decode options (sampling-rate reduction, output channels,
// output rate) and the buffer options, edited in the live records; CANCEL puts both records back.
#pragma once

#include "skin/DialogWindow.h"
#include "engines/Records.h"

#include <QString>
#include <array>
#include <functional>

class QLineEdit;
class QListWidget;

namespace vspl {

class frmSetting : public DialogWindow {
    Q_OBJECT
public:
    explicit frmSetting(QWidget* parent = nullptr);

    // Centres the window and fills it from the records (and the engine's version).
    void Load();
    // Load, then shows the window modally; returns after OK or CANCEL.
    void Show();

    // The engine's version in hundredths (the engine library by default).
    void setVersionSource(std::function<int()> source) { version_ = std::move(source); }
    // "DLL VERSION : " and the version as its shortest decimal (150 gives "1.5").
    static QString DllVersionText(int hundredths);

    // The choices and the closing labels (also run by the program).
    void OutputSamClick(int index);
    void ChannelsClick(int index);
    void Label2Click(int index);

    // The controls, by their design names.
    StaticLabel* Label1;
    StaticLabel* lblDLLVersion;
    std::array<Frame*, 2> Frame1;
    std::array<StaticLabel*, 3> Label3;
    std::array<LabelButton*, 3> lblOutputSam;
    std::array<LabelButton*, 2> lblChannels;
    QListWidget* List1;
    std::array<StaticLabel*, 2> Label4;
    std::array<StaticLabel*, 4> Label5;
    QLineEdit* txtInputFrame;
    QLineEdit* txtInputSleep;
    QLineEdit* txtOutputFrame;
    QLineEdit* txtOutputSleep;
    std::array<LabelButton*, 2> Label2;

    ::DecodeOption SavedDecodeOption{};
    ::EngineOption SavedEngineOption{};

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLineEdit* makeBox(QWidget* frame, int left, int top, std::int32_t(::EngineOption::*field));

    std::function<int()> version_;
};

} // namespace vspl
