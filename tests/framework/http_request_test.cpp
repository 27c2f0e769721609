#include "common/framework/http_client.h"

#include "tests/framework/support/framework_test.h"
#include "tests/framework/support/http_exchange.h"
#include "tests/framework/support/raw_server.h"
#include "tests/framework/support/web_server.h"
#include "tests/support/full_listener.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const std::string OK_ANSWER = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";

/// What leaves the client, byte for byte.
class HttpRequestTest : public FrameworkTest {
protected:
    std::string SentBytes(TMSHttpRequest request)
    {
        RawServer server(OK_ANSWER);
        request.url = server.Url(request.url);
        const auto response = QEN::IHttpClient::CreateClient()->SendRequest(request, 20);
        EXPECT_TRUE(response->IsSuccess()) << response->GetErrorText();
        const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port());
        const std::vector<std::string> requests = server.Requests();
        std::string sent = requests.empty() ? std::string() : requests.front();
        const std::size_t position = sent.find(host);
        return position == std::string::npos ? sent : sent.replace(position, host.size(), "Host: HOST");
    }
};

/// Answers the first request of a connection and breaks it at the second.
void AnswerOnce(int socket, std::vector<std::string>& requests)
{
    requests.push_back(ReadRequest(socket));
    SendText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    requests.push_back(ReadRequest(socket));
}

TEST_F(HttpRequestTest, WhatMayChangeSomethingIsSentOnceWhenItsConnectionBreaks)
{
    for (const std::string method : {"POST", "PUT", "DELETE", "GET"}) {
        std::vector<std::string> requests;
        auto server = std::make_unique<RawServer>([&](int socket) { AnswerOnce(socket, requests); });
        const std::string url = server->Url("/second");
        auto client = QEN::IHttpClient::CreateClient();
        EXPECT_TRUE(client->SendRequest(Request("GET", server->Url("/first")), 20)->IsSuccess());
        const auto response = client->SendRequest(Request(method, url), 20);
        client.reset();
        server.reset();
        const auto sent = std::count_if(requests.begin(), requests.end(), [](const std::string& request) {
            return request.find("/second") != std::string::npos;
        });
        if (method == "GET") {
            EXPECT_TRUE(response->IsSuccess()) << "it changes nothing, and is sent again";
            EXPECT_EQ(2, sent);
        } else {
            EXPECT_FALSE(response->IsSuccess());
            EXPECT_EQ(1, sent) << method;
            EXPECT_EQ(method + " " + url + " failed: the connection broke before an answer, and a " + method +
                          " is not sent twice",
                      response->GetErrorText());
            EXPECT_NE(0, response->IsNetworkError());
        }
    }
}

TEST_F(HttpRequestTest, GetSendsNothingThatWasNotAskedFor)
{
    EXPECT_EQ("GET /deviceManager/rest//x?a=1 HTTP/1.1\r\nHost: HOST\r\nAccept: */*\r\n\r\n",
              SentBytes(Request("GET", "/deviceManager/rest//x?a=1")));
}

TEST_F(HttpRequestTest, BodyIsSentAsJsonAndWithoutWaitingForLeave)
{
    const std::string body(5000, 'b');
    EXPECT_EQ("POST /p HTTP/1.1\r\nHost: HOST\r\nAccept: */*\r\nContent-Type: application/json\r\n"
              "Content-Length: 5000\r\n\r\n" +
                  body,
              SentBytes(Request("POST", "/p", body)));
}

TEST_F(HttpRequestTest, LargeBodyArrivesWhole)
{
    const std::string body(3'000'000, 'b');
    const std::string sent = SentBytes(Request("PUT", "/p", body));
    EXPECT_THAT(sent.substr(0, 200), AllOf(HasSubstr("Content-Length: 3000000\r\n"), Not(HasSubstr("Expect"))));
    EXPECT_EQ(body, sent.substr(sent.find("\r\n\r\n") + 4));
}

TEST_F(HttpRequestTest, PostAndPutWithoutBodyTellThatItIsEmpty)
{
    for (const std::string method : {"POST", "PUT"}) {
        EXPECT_EQ(method + " /p HTTP/1.1\r\nHost: HOST\r\nAccept: */*\r\nContent-Length: 0\r\n\r\n",
                  SentBytes(Request(method, "/p")));
    }
}

TEST_F(HttpRequestTest, DeleteMayHaveABody)
{
    EXPECT_EQ("DELETE /d HTTP/1.1\r\nHost: HOST\r\nAccept: */*\r\n\r\n", SentBytes(Request("DELETE", "/d")));
    EXPECT_THAT(SentBytes(Request("DELETE", "/d", "{}")), AllOf(StartsWith("DELETE /d "), HasSubstr("\r\n\r\n{}")));
}

TEST_F(HttpRequestTest, BodyMayHoldEveryByte)
{
    const std::string body("a\0b\r\n\r\n\xff", 8);
    EXPECT_THAT(SentBytes(Request("POST", "/p", body)), testing::EndsWith("\r\n\r\n" + body));
}

TEST_F(HttpRequestTest, HeadersArriveAsTheyAreAlsoTwiceAndEmpty)
{
    TMSHttpRequest request = Request("GET", "/h");
    request.headers = {{"Cookie", "a=1"}, {"Cookie", "b=2"}, {"iBaseToken", ""}, {"X-Blank", "  "}, {"Accept", "own"}};
    EXPECT_EQ("GET /h HTTP/1.1\r\nHost: HOST\r\nAccept: own\r\nCookie: a=1\r\nCookie: b=2\r\nX-Blank:\r\n"
              "iBaseToken:\r\n\r\n",
              SentBytes(request));
}

TEST_F(HttpRequestTest, OwnContentTypeStays)
{
    TMSHttpRequest request = Request("POST", "/h", "x");
    request.headers = {{"content-type", "text/plain"}};
    EXPECT_THAT(SentBytes(request), AllOf(HasSubstr("content-type: text/plain\r\n"), Not(HasSubstr("json"))));
}

TEST_F(HttpRequestTest, AcceptEncodingIsSentOnce)
{
    TMSHttpRequest request = Request("GET", "/h");
    request.headers = {{"Accept-Encoding", "gzip"}, {"accept-encoding", "deflate"}};
    EXPECT_THAT(SentBytes(request), HasSubstr("\r\nAccept-Encoding: gzip, deflate\r\n"));
}

TEST_F(HttpRequestTest, UrlLeavesAsItIs)
{
    for (const std::string url :
         {"/lun?range=[0-100]", "/a/../b/./c", "/iqn.2020-01.x%3Ay", "/q?a={b}&c=|^", "/%2e%2E/"}) {
        EXPECT_THAT(SentBytes(Request("GET", url)), StartsWith("GET " + url + " HTTP/1.1\r\n"));
    }
}

TEST_F(HttpRequestTest, ProxyOfTheEnvironmentIsNotUsed)
{
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    ::setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
    EXPECT_THAT(SentBytes(Request("GET", "/p")), StartsWith("GET /p "));
    ::unsetenv("http_proxy");
    ::unsetenv("ALL_PROXY");
}

TEST_F(HttpRequestTest, OneClientKeepsItsConnection)
{
    WebServer server;
    server.Answer("GET", "/a", "{}");
    const auto client = QEN::IHttpClient::CreateClient();
    for (int round = 0; round < 10; ++round) {
        EXPECT_TRUE(client->SendRequest(Request("GET", server.Url("/a")), 20)->IsSuccess());
    }
    EXPECT_EQ(10U, server.Requests().size());
    EXPECT_EQ(1U, server.ConnectionCount());
}

TEST_F(HttpRequestTest, ConnectionThatTheServerClosedIsMadeAnew)
{
    RawServer server(OK_ANSWER); // hangs up after each answer
    const auto client = QEN::IHttpClient::CreateClient();
    for (std::size_t round = 1; round <= 3; ++round) {
        EXPECT_TRUE(client->SendRequest(Request("POST", server.Url("/a"), "{}"), 20)->IsSuccess());
        server.AwaitClosed(round); // a POST that meets the end of its connection on the way is not sent again
    }
    EXPECT_EQ(3U, server.ConnectionCount());
}

TEST_F(HttpRequestTest, RequestThatWouldChangeItsFormIsRefusedByName)
{
    RawServer server(OK_ANSWER);
    const auto refusal = [&server](TMSHttpRequest request) {
        const auto response = QEN::IHttpClient::CreateClient()->SendRequest(request, 20);
        EXPECT_FALSE(response->IsSuccess());
        EXPECT_NE(0, response->IsNetworkError());
        EXPECT_EQ(0, response->GetHttpStatusCode());
        const std::string prefix = "A request to " + server.Url("/r") + " was not sent: ";
        EXPECT_THAT(response->GetErrorText(), StartsWith(prefix));
        return response->GetErrorText().substr(std::min(prefix.size(), response->GetErrorText().size()));
    };
    const auto withHeader = [&server](const std::string& name, const std::string& value) {
        TMSHttpRequest request = Request("GET", server.Url("/r"));
        request.headers = {{name, value}};
        return request;
    };
    const std::string url = server.Url("/r");
    EXPECT_EQ("the method \"GET /x HTTP/1.1\" is no word", refusal(Request("GET /x HTTP/1.1", url)));
    EXPECT_EQ("the method \"GET??X: y\" is no word", refusal(Request("GET\r\nX: y", url)));
    EXPECT_EQ("the method \"\" is no word", refusal(Request("", url)));
    EXPECT_EQ("the URL has a blank or a control character in it", refusal(Request("GET", url + "?a=b c")));
    EXPECT_EQ("the URL has a blank or a control character in it", refusal(Request("GET", url + "?a\r\nX: y")));
    EXPECT_EQ("the URL has a blank or a control character in it", refusal(Request("GET", url + "?a\tb")));
    EXPECT_EQ("the header X-Secret has a control character in its value",
              refusal(withHeader("X-Secret", "a\r\nX-Other: b")));
    EXPECT_EQ("the header X has a control character in its value", refusal(withHeader("X", std::string("a\0b", 3))));
    EXPECT_EQ("the header name \"X: y??Z\" is no word", refusal(withHeader("X: y\r\nZ", "v")));
    EXPECT_EQ("the header name \"\" is no word", refusal(withHeader("", "v")));
    EXPECT_EQ("the header Content-Length is the client's own", refusal(withHeader("Content-Length", "1")));
    EXPECT_EQ("the header transfer-encoding is the client's own", refusal(withHeader("transfer-encoding", "chunked")));
    EXPECT_EQ(0U, server.ConnectionCount());
}

TEST_F(HttpRequestTest, UrlThatIsNoneIsRefused)
{
    const auto error = [](const std::string& url) {
        const auto response = QEN::IHttpClient::CreateClient()->SendRequest(Request("GET", url), 20);
        EXPECT_NE(0, response->IsNetworkError());
        return response->GetErrorText();
    };
    EXPECT_EQ("A request to ftp://127.0.0.1/x was not sent: the URL is neither http nor https",
              error("ftp://127.0.0.1/x"));
    EXPECT_THAT(error("127.0.0.1/x"), HasSubstr("the URL is malformed"));
    EXPECT_THAT(error(""), HasSubstr("the URL is malformed"));
    EXPECT_THAT(error("http://127.0.0.1:99999/"), HasSubstr("the URL is malformed"));
    EXPECT_THAT(error("http://user:secret@127.0.0.1/x"),
                AllOf(HasSubstr("A request to http://127.0.0.1/x was not sent"), Not(HasSubstr("secret"))));
}

TEST_F(HttpRequestTest, ConnectionTestReachesAPortAndSendsNothing)
{
    std::string received = "not read";
    std::string url;
    {
        RawServer server([&received](int socket) { received = ReadRequest(socket); });
        url = server.Url("");
        EXPECT_TRUE(QEN::IHttpClient::CreateClient()->TestConnection(url, 5));
    }
    EXPECT_EQ("", received);                                                // read to its end: nothing was sent
    EXPECT_FALSE(QEN::IHttpClient::CreateClient()->TestConnection(url, 5)); // nobody listens there any more
}

TEST_F(HttpRequestTest, ConnectionTestOfAnHttpsUrlSpeaksNoTls)
{
    std::string received = "not read";
    {
        RawServer server([&received](int socket) { received = ReadRequest(socket); });
        EXPECT_TRUE(QEN::IHttpClient::CreateClient()->TestConnection(
            "https://127.0.0.1:" + std::to_string(server.Port()) + "/path?query", 5));
    }
    EXPECT_EQ("", received);
}

TEST_F(HttpRequestTest, ConnectionTestReachesIpv6)
{
    const WebServer server("::1");
    EXPECT_TRUE(QEN::IHttpClient::CreateClient()->TestConnection(server.Url(""), 5));
}

TEST_F(HttpRequestTest, ConnectionTestWithoutTimeHasOneSecond)
{
    RawServer server(OK_ANSWER);
    EXPECT_TRUE(QEN::IHttpClient::CreateClient()->TestConnection(server.Url(""), 0));
    EXPECT_TRUE(QEN::IHttpClient::CreateClient()->TestConnection(server.Url(""), -5));
}

TEST_F(HttpRequestTest, ConnectionTestOfASilentAddressGivesUpInTime)
{
    const FullListener listener;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(QEN::IHttpClient::CreateClient()->TestConnection(listener.Url(), 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HttpRequestTest, ConnectionTestOfWhatIsNoUrlFails)
{
    EXPECT_FALSE(QEN::IHttpClient::CreateClient()->TestConnection("nonsense", 1));
    EXPECT_FALSE(QEN::IHttpClient::CreateClient()->TestConnection("", 1));
}

} // namespace
