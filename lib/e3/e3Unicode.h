// Unicode label and Unicode edit: a label whose caption travels as Base64 of its UTF-8 bytes
// (strictly validated), drawn embossed when disabled, and a single-line edit with a wide
// password character.
#pragma once

#include <QString>

#include "e3Label.h"

class QLineEdit;

namespace e3 {

// Strict UTF-8 to UTF-16: a leading byte-order mark is skipped; a malformed, truncated or
// overlong sequence, an encoded surrogate, U+FFFE, U+FFFF or a value above U+10FFFF makes the
// whole text invalid (false).
bool DecodeUtf8Strict(const std::string& bytes, QString& out);
// Strict Base64 (RFC 2045 alphabet, "=" padding, no other characters); false when invalid.
bool DecodeBase64Strict(const std::string& text, std::string& bytes);

class Te3CustomUnicodeLabel : public Te3CustomLabel {
    VCL_CLASS(Te3CustomUnicodeLabel)
public:
    explicit Te3CustomUnicodeLabel(TComponent* owner);
    const QString& WideCaption() const { return FWide; }
    void SetWideCaption(const QString& c);
    std::string UnicodeCaption() const;
    // An invalid value empties the caption; nothing is raised.
    void SetUnicodeCaption(const std::string& base64);
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    void DoSetName(const std::string& name) override;

private:
    QString FWide;
};

class Te3UnicodeLabel : public Te3CustomUnicodeLabel {
    VCL_CLASS(Te3UnicodeLabel)
public:
    explicit Te3UnicodeLabel(TComponent* owner) : Te3CustomUnicodeLabel(owner) {}
};

class Te3_UnicodeLabel : public Te3UnicodeLabel {
    VCL_CLASS(Te3_UnicodeLabel)
public:
    explicit Te3_UnicodeLabel(TComponent* owner) : Te3UnicodeLabel(owner) {}
};

class Te3CustomUnicodeEdit : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomUnicodeEdit)
public:
    explicit Te3CustomUnicodeEdit(TComponent* owner);
    std::string Text() const;
    void SetText(const std::string& t);
    // The wide password character (0: none) and the one the class library's edit holds.
    int PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(int c);
    int AnsiPasswordChar() const {
        return FPasswordChar == 0 ? 0 : FPasswordChar <= 255 ? FPasswordChar : '*';
    }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int v);
    int SelStart() const;
    int SelLength() const;
    void UpdatePeer() override;
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    QLineEdit* LineEdit() const;

private:
    QString FText;
    int FPasswordChar = 0;
    bool FReadOnly = false;
    int FMaxLength = 0;
    bool FSetting = false;
};

class Te3UnicodeEdit : public Te3CustomUnicodeEdit {
    VCL_CLASS(Te3UnicodeEdit)
public:
    explicit Te3UnicodeEdit(TComponent* owner) : Te3CustomUnicodeEdit(owner) {}
};

class Te3_UnicodeEdit : public Te3UnicodeEdit {
    VCL_CLASS(Te3_UnicodeEdit)
public:
    explicit Te3_UnicodeEdit(TComponent* owner) : Te3UnicodeEdit(owner) {}
};

}  // namespace e3
