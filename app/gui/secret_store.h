// SPDX-License-Identifier: GPL-3.0-or-later
// The broker's password in the desktop's secret store (QtKeychain: the freedesktop Secret
// Service or KWallet), under the service "QevGraph MQTT" and the key "USER@HOST:PORT"; never in
// qev.ini. Where no secret store runs, nothing is kept and the caller is told why (the program
// never falls back to a file of its own: that would be the password in the clear).
//
// Jobs run asynchronously on the user-interface thread; the callbacks come there.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class SecretStore final : public QObject
{
    Q_OBJECT

public:
    explicit SecretStore(QObject* parent = nullptr);

    // The key of a user's password at a broker.
    static QString keyOf(const QString& user, const QString& host, int port);

    // `done(password, error)`: the password (empty when none is kept), or why it could not be
    // read (no secret store).
    void read(const QString& key, std::function<void(QString password, QString error)> done);
    // Keeps `password` (an empty one removes the entry); `done(error)`, empty on success.
    void write(const QString& key, const QString& password,
               std::function<void(QString error)> done);

    // Tests only: QtKeychain's plain fallback (a settings file in the test's own home) where no
    // secret service runs. The program never sets it.
    static void setPlainFallbackForTests(bool plain);

private:
    static bool plainFallback_;
};
