// SPDX-License-Identifier: GPL-3.0-or-later
#include "secret_store.h"

#include <qt6keychain/keychain.h>

namespace {

const QString service = QStringLiteral("QevGraph MQTT");

}  // namespace

bool SecretStore::plainFallback_ = false;

SecretStore::SecretStore(QObject* parent) : QObject(parent) {}

QString SecretStore::keyOf(const QString& user, const QString& host, int port)
{
    return user + QLatin1Char('@') + host + QLatin1Char(':') + QString::number(port);
}

void SecretStore::setPlainFallbackForTests(bool plain)
{
    plainFallback_ = plain;
}

void SecretStore::read(const QString& key, std::function<void(QString, QString)> done)
{
    auto* job = new QKeychain::ReadPasswordJob(service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(plainFallback_);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        if (job->error() == QKeychain::NoError) {
            done(job->textData(), {});
        } else if (job->error() == QKeychain::EntryNotFound) {
            done({}, {});
        } else {
            done({}, job->errorString());
        }
    });
    job->start();
}

void SecretStore::write(const QString& key, const QString& password,
                        std::function<void(QString)> done)
{
    QKeychain::Job* job = nullptr;
    if (password.isEmpty()) {
        auto* remove = new QKeychain::DeletePasswordJob(service, this);
        job = remove;
    } else {
        auto* write = new QKeychain::WritePasswordJob(service, this);
        write->setTextData(password);
        job = write;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(plainFallback_);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        const bool ok =
            job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
        done(ok ? QString() : job->errorString());
    });
    job->start();
}
