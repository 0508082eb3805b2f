#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

// A completion handler tied to a context object, usually a window controller: a reply that
// arrives after the context is gone is dropped without touching it.
template <class Record, class Handler>
std::function<void(std::shared_ptr<Record>)> withContext(QObject* context, Handler handler) {
    return [guard = QPointer<QObject>(context),
            handler = std::move(handler)](std::shared_ptr<Record> reply) {
        if (guard) handler(std::move(reply));
    };
}
