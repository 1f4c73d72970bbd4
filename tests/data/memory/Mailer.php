<?php

declare(strict_types=1);

namespace App\Mail;

use App\Models\User;
use App\Support\Template;
use Psr\Log\LoggerInterface;

interface Transport
{
    public function send(string $to, string $subject, string $body): bool;
}

final class Mailer
{
    private const FOOTER = <<<EOT
        --
        You get this mail because you have an account with us.
        Settings: https://example.com/settings
        EOT;

    private array $queue = [];

    public function __construct(
        private Transport $transport,
        private LoggerInterface $logger,
        private int $batchSize = 50,
    ) {
    }

    public function welcome(User $user): void
    {
        $body = <<<HTML
            <p>Hello {$user->name},</p>
            <p>Welcome aboard. Your login is <b>{$user->email}</b>.</p>
            HTML;
        $this->enqueue($user->email, "Welcome, {$user->name}", $body . self::FOOTER);
    }

    public function passwordReset(User $user, string $token): void
    {
        $link = sprintf('https://example.com/reset?token=%s&user=%d', urlencode($token), $user->id);
        $body = Template::render('reset', ['name' => $user->name, 'link' => $link]);
        $this->enqueue($user->email, 'Reset your password', $body . self::FOOTER);
    }

    private function enqueue(string $to, string $subject, string $body): void
    {
        $this->queue[] = compact('to', 'subject', 'body');
        if (count($this->queue) >= $this->batchSize) {
            $this->flush();
        }
    }

    public function flush(): int
    {
        $sent = 0;
        foreach ($this->queue as ['to' => $to, 'subject' => $subject, 'body' => $body]) {
            try {
                if ($this->transport->send($to, $subject, $body)) {
                    $sent++;
                } else {
                    $this->logger->warning("not sent to {$to}");
                }
            } catch (\RuntimeException $e) {
                $this->logger->error('transport failed: ' . $e->getMessage(), ['to' => $to]);
            }
        }
        $this->queue = [];
        return $sent;
    }
}

function mailer_from_config(array $config, LoggerInterface $logger): Mailer
{
    $transport = match ($config['driver'] ?? 'smtp') {
        'smtp' => new SmtpTransport($config['host'], (int) ($config['port'] ?? 25)),
        'log' => new LogTransport($logger),
        default => throw new \InvalidArgumentException("unknown driver {$config['driver']}"),
    };
    return new Mailer($transport, $logger, $config['batch'] ?? 50);
}
