// The broker URL that publish takes.

#include "MqttUrl.h"

#include <gtest/gtest.h>

namespace {

using Corvane::cli::MqttUrl;
using Corvane::cli::parseMqttUrl;

TEST(MqttUrl, TakenApartWithDefaults) {
    struct Case {
        const char* text;
        bool tls;
        const char* user;
        const char* host;
        std::uint16_t port;
        const char* prefix;
    };
    const Case cases[] = {
        {"mqtt://broker.local/fleet", false, "", "broker.local", 1883, "fleet"},
        {"MQTTS://broker.local", true, "", "broker.local", 8883, "tarnwell"},
        {"mqtt://van7@10.0.0.2:1884/fleet/vans/", false, "van7", "10.0.0.2", 1884, "fleet/vans"},
        {"mqtts://a%40b@[::1]:8884/x", true, "a@b", "::1", 8884, "x"},
        {"mqtt://[fe80::1]/", false, "", "fe80::1", 1883, "tarnwell"},
        {"mqtt://h:65535/p", false, "", "h", 65535, "p"},
    };
    for (const Case& c : cases) {
        std::string problem;
        const std::optional<MqttUrl> url = parseMqttUrl(c.text, problem);
        ASSERT_TRUE(url) << c.text << ": " << problem;
        EXPECT_EQ(url->tls, c.tls) << c.text;
        EXPECT_EQ(url->user, c.user) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->prefix, c.prefix) << c.text;
    }
}

TEST(MqttUrl, RefusedWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://broker/x", "mqtt:// or mqtts://"},
        {"broker/x", "mqtt:// or mqtts://"},
        {"mqtt://user:secret@broker/x", "--password-file or in TARNWELL_MQTT_PASSWORD"},
        {"mqtt://@broker/x", "user name"},
        {"mqtt://a%4@broker/x", "%-escape"},
        {"mqtt:///x", "no host"},
        {"mqtt://:1883/x", "no host"},
        {"mqtt://broker:/x", "port"},
        {"mqtt://broker:0/x", "port"},
        {"mqtt://broker:65536/x", "port"},
        {"mqtt://broker:12ab/x", "port"},
        {"mqtt://[::1/x", "closing ']'"},
        {"mqtt://[::1]x/y", "after the IPv6 address"},
        {"mqtt://broker/fleet/+", "'+'"},
        {"mqtt://broker/fleet/#", "'+'"},
        {"mqtt://broker/a//b", "empty levels"},
        {"mqtt://broker//a", "empty levels"},
        {"mqtt://broker/$SYS", "'$'"},
        {"mqtt://broker/a?b=1", "'?'"},
    };
    for (const auto& [text, reason] : cases) {
        std::string problem;
        EXPECT_FALSE(parseMqttUrl(text, problem)) << text;
        EXPECT_NE(problem.find(reason), std::string::npos) << text << ": " << problem;
    }
}

} // namespace
