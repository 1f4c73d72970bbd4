terraform {
  required_version = ">= 1.5"
  required_providers {
    aws = {
      source  = "hashicorp/aws"
      version = "~> 5.0"
    }
  }
}

variable "region" {
  type    = string
  default = "eu-west-1"
}

variable "env" {
  type = string
}

locals {
  name = "shop-${var.env}"
  tags = {
    Project     = "shop"
    Environment = var.env
  }
}

provider "aws" {
  region = var.region
}

resource "aws_vpc" "main" {
  cidr_block = "10.0.0.0/16"
  tags       = merge(local.tags, { Name = local.name })
}

resource "aws_subnet" "public" {
  count             = 2
  vpc_id            = aws_vpc.main.id
  cidr_block        = cidrsubnet(aws_vpc.main.cidr_block, 8, count.index)
  availability_zone = "${var.region}${count.index == 0 ? "a" : "b"}"
  tags              = local.tags
}

resource "aws_security_group" "web" {
  name   = "${local.name}-web"
  vpc_id = aws_vpc.main.id

  dynamic "ingress" {
    for_each = [80, 443]
    content {
      from_port   = ingress.value
      to_port     = ingress.value
      protocol    = "tcp"
      cidr_blocks = ["0.0.0.0/0"]
    }
  }
}

resource "aws_instance" "web" {
  count                  = length(aws_subnet.public)
  ami                    = data.aws_ami.ubuntu.id
  instance_type          = var.env == "prod" ? "t3.medium" : "t3.micro"
  subnet_id              = aws_subnet.public[count.index].id
  vpc_security_group_ids = [aws_security_group.web.id]
  user_data              = <<-EOT
    #!/bin/bash
    echo "${local.name}-${count.index}" > /etc/hostname
    %{ for port in [80, 443] ~}
    ufw allow ${port}
    %{ endfor ~}
  EOT
  tags                   = merge(local.tags, { Name = "${local.name}-web-${count.index}" })
}

data "aws_ami" "ubuntu" {
  most_recent = true
  owners      = ["099720109477"]
  filter {
    name   = "name"
    values = ["ubuntu/images/hvm-ssd/ubuntu-jammy-22.04-amd64-server-*"]
  }
}

module "db" {
  source   = "./modules/db"
  name     = local.name
  subnets  = aws_subnet.public[*].id
  password = var.env == "prod" ? random_password.db.result : "dev"
}

output "web_ips" {
  value = aws_instance.web[*].public_ip
}
