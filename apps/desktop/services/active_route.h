#pragma once

#include <memory>
#include <optional>

#include <QString>

namespace nrvn {

// What the kernel answers when asked which source address it would use
// towards a public address: the address, none when there is no such route,
// or why the question could not be asked.
struct ActiveRouteAnswer {
    std::optional<QString> source;
    QString error;  // empty unless the question could not be asked
};

// The source address of the route towards the internet. Tests hand in a
// fixed answer instead.
class ActiveRoute {
public:
    virtual ~ActiveRoute() = default;
    virtual ActiveRouteAnswer query() const;

    static std::shared_ptr<const ActiveRoute> system();
};

// A fixed answer, for tests.
class FixedActiveRoute : public ActiveRoute {
public:
    explicit FixedActiveRoute(ActiveRouteAnswer answer) : m_answer(std::move(answer)) {}
    ActiveRouteAnswer query() const override { return m_answer; }

private:
    ActiveRouteAnswer m_answer;
};

}  // namespace nrvn
